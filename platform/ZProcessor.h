#pragma once
// Processor state switches and facts the library needs from the machine.

namespace platform
{
// Sets the library's floating-point mode on the calling thread: flush-to-zero and denormals-are-zero, rounding to
// nearest, every exception masked.
void SetFlushToZero();

// True when both flush-to-zero and denormals-are-zero are set on the calling thread.
bool IsFlushToZeroSet();

// The calling thread's floating-point control word (rounding, exception masks, flush-to-zero), and setting it
// back. 0 where the machine has none to read.
unsigned GetFloatingPointControl();
void SetFloatingPointControl(unsigned control);
// The control word without the status flags that operations raise: what decides an operation's result bits.
unsigned GetFloatingPointMode();

// Flush-to-zero and denormals-are-zero for the time of a call from a host, whose thread gets its own control
// word back at the end: a host's other work on that thread must not find its denormals flushed.
class ZFlushToZeroScope
{
public:
    ZFlushToZeroScope() : saved_(GetFloatingPointControl()) { SetFlushToZero(); }
    ~ZFlushToZeroScope() { SetFloatingPointControl(saved_); }
    ZFlushToZeroScope(const ZFlushToZeroScope&) = delete;
    ZFlushToZeroScope& operator=(const ZFlushToZeroScope&) = delete;

private:
    unsigned saved_;
};

// Number of hardware threads; at least 1.
int HardwareThreadCount();

// Asks for the cache line holding address ahead of a read; only a hint (a no-op where the compiler has none).
inline void Prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Asks for the cache line holding address ahead of a write; only a hint (a no-op where the compiler has none).
inline void PrefetchForWrite(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 1);
#else
    (void)address;
#endif
}

// The entry an intrusive list's walk goes to next: guess (where it usually lies) when the loaded link
// equals it, else the link. The guess is taken on a branch the processor predicts, so a walk over
// entries laid out in order goes on without waiting for each link's load.
template <class T>
inline T* FollowGuessed(T* link, T* guess)
{
    if (link == guess) [[likely]]
    {
#if defined(__GNUC__) || defined(__clang__)
        // Keeps the compiler from replacing the guess by the equal link (which would wait for the load).
        asm volatile("" : "+r"(guess));
#endif
        return guess;
    }
    return link;
}
}
