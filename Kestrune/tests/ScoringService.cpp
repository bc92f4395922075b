/*
 * Implements the scoring service for tests. Answer decodes each request target, splits the query
 * into fields, and replies in one of three ways: with silence, with a fixed body, or by rule for
 * set_user and set_score. Every request is recorded together with its answer. All state sits
 * behind one mutex, so a test can call the setters and Requests while the server thread answers. A
 * set_score request only passes if Sign hashes the same text the game signed: the address from
 * SetAddress, "?", and the query up to its last "&crc=".
 */
#include "ScoringService.h"

#include "Kestrune/web/Md5.h"
#include "Kestrune/web/WebScoring.h"
#include "VaskUtils/UtilsString.h"

namespace webtest {

namespace {

// Returns -1 for a non-hex character, so Decode keeps a bad escape as written.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits on '&' and keeps only items that contain '='. A repeated key keeps its last value. The
// loop runs while start <= size, so the empty item after a trailing '&' is also visited; for
// example, "a=1&b" gives only {a: 1}.
std::map<std::u16string, std::u16string> Fields(const std::u16string& query) {
    std::map<std::u16string, std::u16string> fields;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find(u'&', start);
        if (end == std::u16string::npos) end = query.size();
        const std::u16string item = query.substr(start, end - start);
        const std::size_t equal = item.find(u'=');
        if (equal != std::u16string::npos) fields[item.substr(0, equal)] = item.substr(equal + 1);
        start = end + 1;
    }
    return fields;
}

}  // namespace

std::u16string ScoringService::Decode(const std::string& target) {
    std::string bytes;
    for (std::size_t i = 0; i < target.size(); ++i) {
        // An escape needs two hex digits after '%'. For example, "%41" becomes 'A', while a "%4"
        // at the very end stays literal.
        if (target[i] == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 &&
            HexValue(target[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2]));
            i += 2;
        } else {
            bytes += target[i];
        }
    }
    return FromUtf8(bytes);
}

std::string ScoringService::Sign(const std::u16string& text) {
    std::string narrow;
    // Only the low byte of each UTF-16 unit is hashed, so characters above U+00FF lose their high
    // byte.
    for (char16_t unit : text) narrow += static_cast<char>(unit & 0xFF);
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const u8*>(WEB_SCORING_KEY), StringLengthA(WEB_SCORING_KEY));
    MD5Update(&context, reinterpret_cast<const u8*>(narrow.data()), static_cast<u32>(narrow.size()));
    u8 digest[16];
    MD5Final(digest, &context);
    // Each digest byte becomes two lower-case hex digits, high nibble first, giving 32 characters.
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (u8 b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 0xF];
    }
    return hex;
}

void ScoringService::SetAddress(const std::u16string& address) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Address = address;
}

void ScoringService::SetFixedBody(std::optional<std::string> body) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_FixedBody = std::move(body);
}

void ScoringService::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bSilent = silent;
}

void ScoringService::AddUser(const std::u16string& login, const std::u16string& password) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Users[login] = password;
}

std::vector<ScoringService::Seen> ScoringService::Requests() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Seen;
}

vasktest::HttpReply ScoringService::Answer(const vasktest::HttpRequest& request) {
    std::lock_guard<std::mutex> lock(m_Lock);
    const std::u16string target = Decode(request.m_Target);
    const std::size_t mark = target.find(u'?');
    Seen seen;
    seen.query = mark == std::u16string::npos ? std::u16string() : target.substr(mark + 1);
    vasktest::HttpReply reply;
    if (m_bSilent) {
        reply.m_bSilent = true;
    } else if (m_FixedBody) {
        reply.m_Body = *m_FixedBody;
    } else {
        auto fields = Fields(seen.query);
        // operator[] inserts an empty value for a missing field, so an absent action, login or
        // password compares as an empty string.
        const std::u16string& action = fields[u"action"];
        const std::u16string& login = fields[u"login"];
        const std::u16string& password = fields[u"password"];
        auto user = m_Users.find(login);
        if (action == u"set_user") {
            // The email is checked before the login: an email without '@' gives "-2". Otherwise a
            // new login is registered and gets "1", and a known login gets "2" if the password
            // matches, else "-1".
            if (fields[u"email"].find(u'@') == std::u16string::npos) {
                reply.m_Body = "-2";
            } else if (user == m_Users.end()) {
                m_Users[login] = password;
                reply.m_Body = "1";
            } else {
                reply.m_Body = user->second == password ? "2" : "-1";
            }
        } else if (action == u"set_score") {
            // The last "&crc=" splits the signed text from the signature. When the query has no
            // "&crc=", crcChecked is false and the reply is "-3".
            const std::size_t crc = seen.query.rfind(u"&crc=");
            const std::u16string signedText = m_Address + u"?" + seen.query.substr(0, crc);
            seen.crcChecked = crc != std::u16string::npos &&
                              Sign(signedText) == ToUtf8(std::u16string_view(seen.query).substr(crc + 5));
            if (!seen.crcChecked) {
                reply.m_Body = "-3";
            } else if (user == m_Users.end() || user->second != password) {
                reply.m_Body = "-1";
            } else {
                reply.m_Body = "1";
            }
        } else {
            reply.m_Body = "0";
        }
    }
    seen.answer = reply.m_Body;
    m_Seen.push_back(seen);
    return reply;
}

}  // namespace webtest
