// A replaceable nothrow allocation for the out-of-memory paths of the loaders.
// The allocation itself goes through the ordinary operator new, so that the
// sanitizers see matching allocation and release.
#include <new>

namespace toolboxtest {

namespace {
thread_local bool t_bFailNext = false;
}  // namespace

void FailNextNothrowAllocation() { t_bFailNext = true; }

}  // namespace toolboxtest

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (toolboxtest::t_bFailNext) {
        toolboxtest::t_bFailNext = false;
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
