#pragma once

#include <atomic>

/** Counts heap allocations and deallocations made on the current thread while a scope is open. The
    test program that includes AllocationCounter.cpp replaces the global operator new and delete. */
namespace allocation_counter
{
struct Counts
{
    long allocations = 0;
    long deallocations = 0;
};

/** Opens a counting scope on this thread; the counts cover everything until it closes. */
class Scope
{
public:
    Scope();
    ~Scope();

    Counts counts() const;
};
} // namespace allocation_counter
