// A closed terminal hangs up on the programs it started. SDL turns an
// interrupt or terminate signal into a close of the window; a hang-up is
// handed to the same path as a terminate signal, so that the game saves and
// ends as a close does instead of dying.
#include <csignal>

#include "Internal.h"

namespace platform_detail {
namespace {

bool Handled(const struct sigaction& action) {
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void OnHangUp(int) {
    // Only async-signal-safe calls here.
    struct sigaction terminate {};
    if (sigaction(SIGTERM, nullptr, &terminate) == 0 && Handled(terminate)) {
        raise(SIGTERM);
        return;
    }
    // Nobody turns SIGTERM into a close any more (SDL has shut down): die of the hang-up.
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
}

}  // namespace

void EndOnHangUp() {
    struct sigaction hangUp {};
    // A hang-up that the starter ignores (nohup) stays ignored.
    if (sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_DFL) return;
    hangUp.sa_handler = &OnHangUp;
    sigemptyset(&hangUp.sa_mask);
    hangUp.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &hangUp, nullptr);
}

}  // namespace platform_detail
