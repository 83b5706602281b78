// Finding the parts of a window in a test: by the objectName that each component carries.
#pragma once

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

// The child `name` of `parent` (at any depth), as a T. A missing or differently typed child
// fails the test and raises, so that the test goes no further with it.
template <class T = QObject> T* child(const QObject* parent, const char* name) {
    T* found = parent ? parent->findChild<T*>(QLatin1StringView(name)) : nullptr;
    if (!found) {
        ADD_FAILURE() << "no child " << name;
        throw std::runtime_error(std::string("no child ") + name);
    }
    return found;
}

template <class T = QObject, class P> T* child(const std::unique_ptr<P>& parent, const char* name) {
    return child<T>(parent.get(), name);
}
