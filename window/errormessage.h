// The text the error box shows for an exception, in the user's language
// (messages.h). The core's errors are worded here from their kind and
// numbers; the window's own errors are worded where they are thrown and
// pass as they are.
#pragma once

#include <QString>

#include <exception>

QString ErrorMessage(const std::exception& e);

// For an exception that is not a std::exception.
QString UnknownErrorMessage();
