// A function run when a scope ends, however it ends (a return, an
// exception): for an action and its undoing that no owner type fits, such as
// a member set for the length of a call. The function must not throw.
// Header-only, so that plug-in modules can use it too.
#pragma once

#include <utility>

namespace quirn {

template <class F>
class TScopeExit {
public:
    explicit TScopeExit(F action) : FAction(std::move(action)) {}
    ~TScopeExit() { FAction(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F FAction;
};

}  // namespace quirn
