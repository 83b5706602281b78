// What every window of the tool shares: the application title, the error boundary of its slots
// and event handlers, the wait cursor and the handling of queued events inside an operation.
#pragma once

#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// The application title, the caption of error boxes.
QString applicationTitle();

// The text shown for an exception that leaves a slot: the message of our own exceptions, the
// what() text of any other standard exception.
QString exceptionText(const std::exception& e);

// Runs `body`; an exception that leaves it is shown in a stop box captioned with the
// application title and goes no further. Returns false when one was caught.
bool runGuarded(const std::function<void()>& body) noexcept;

// A slot wrapped so that it runs under runGuarded; the arguments of the signal are passed on,
// as many as the wrapped function takes.
//     connect(button, &QPushButton::clicked, this, guarded([this] { Flash(); }));
template <class F> struct Guarded {
    F fn;
    template <class... A>
    requires std::invocable<const F&, A...>
    void operator()(A&&... args) const {
        runGuarded([&] { std::invoke(fn, std::forward<A>(args)...); });
    }
};

template <class F> Guarded<std::decay_t<F>> guarded(F&& f) {
    return {std::forward<F>(f)};
}

// The wait cursor. While at least one guard lives the application shows the wait cursor; the
// guards nest, and the override is put once and taken once, so it never stacks.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // Whether the wait cursor is shown now.
    static bool shown();
};

// The normal cursor for a while inside a WaitCursor's life: while at least one guard lives, the
// wait cursor gives way to the normal one (a box that waits for the operator in the middle of an
// operation), and it comes back when the last guard ends.
class NormalCursor {
public:
    NormalCursor();
    ~NormalCursor();
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;
};

// Lets the events queued so far be handled (user input, repaints, posted events), so that the
// window shows its changes and stays responsive inside a long operation.
void processQueuedEvents();
