#pragma once
// The idle wait: one short sleep for every turn of a waiting loop, so that
// waits never spin. The device layer may install a waiter that sleeps in
// poll() on the line and the keyboard instead.

#include <functional>

namespace kelvarn {

constexpr int kIdleSliceMs = 10;

// Sleeps for at most about one slice.
void idle_wait();

// Replaces the waiter; an empty function restores the default sleep.
void set_idle_waiter(std::function<void()> waiter);

void reset_idle_waiter();

}  // namespace kelvarn
