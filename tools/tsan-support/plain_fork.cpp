// Linked into the programs of the ThreadSanitizer build only (tools/tsan). Qt starts a program with a
// clone() that shares the parent's memory until the exec; the sanitizer's runtime takes that for a
// fork of a threaded process and from then on stops following the parent's locks, so that it
// reports races that are none and misses real ones. This clone() makes such a start a plain fork:
// the child gets a copy of the memory, and the parent does not wait for the exec (Qt learns how the
// start went from its pipe, as with a fork).
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list more;
    va_start(more, arg);
    auto* parentTid = va_arg(more, pid_t*);
    void* tls = va_arg(more, void*);
    auto* childTid = va_arg(more, pid_t*);
    va_end(more);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto real = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK)) {
        flags &= ~(CLONE_VM | CLONE_VFORK);
    }
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
