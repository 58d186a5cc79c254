// The text the error box shows for an exception: Japanese, like the rest of
// the interface. The core's errors are worded here from their kind and
// numbers; the window's own errors already speak Japanese and pass as they
// are.
#pragma once

#include <QString>

#include <exception>

QString ErrorMessage(const std::exception& e);

// For an exception that is not a std::exception.
QString UnknownErrorMessage();
