#pragma once

#include <QString>

// A failed system call: the errno value and a complete sentence for the person.
struct SystemError
{
    int code = 0;
    QString message;

    bool failed() const { return code != 0; }
};
