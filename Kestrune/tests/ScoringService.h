#pragma once
// The game's scoring service for tests, as a handler of vasktest::HttpTestServer:
// it undoes the client's escaping, checks the score requests' signature with
// the game's key and answers by rule, or by a switch set by the test.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "HttpTestServer.h"

namespace webtest {

class ScoringService {
public:
    // Percent escapes undone, then UTF-8 to UTF-16 units; "+" stays "+".
    static std::u16string Decode(const std::string& target);
    // MD5(key, low byte of each unit) in lower-case hex, as the game signs.
    static std::string Sign(const std::u16string& text);

    vasktest::HttpReply Answer(const vasktest::HttpRequest& request);
    vasktest::HttpTestServer::Handler Handler() {
        return [this](const vasktest::HttpRequest& r) { return Answer(r); };
    }

    // The address the game was given (scheme, host, port, path); signatures cover it.
    void SetAddress(const std::u16string& address);
    // Answer every request with these bytes.
    void SetFixedBody(std::optional<std::string> body);
    // Read requests and never answer.
    void SetSilent(bool silent);
    void AddUser(const std::u16string& login, const std::u16string& password);

    struct Seen {
        std::u16string query;  // decoded, after "?"
        std::string answer;
        bool crcChecked = false;
    };
    std::vector<Seen> Requests() const;

private:
    mutable std::mutex m_Lock;
    std::u16string m_Address;
    std::optional<std::string> m_FixedBody;
    bool m_bSilent = false;
    std::map<std::u16string, std::u16string> m_Users;
    std::vector<Seen> m_Seen;
};

}  // namespace webtest
