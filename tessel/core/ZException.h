#pragma once
// The framework's one error type, thrown by value: a code, a text for a person, and the source file
// and line of the throw. Codes: -1 an error, -2 an operation the class does not offer (or a quit),
// 0 a request the object cannot serve, 2 out of memory, 4 a setup resource with a bad signature,
// 6 cancelled by the user. Display shows it; few callers branch on it (a meter carries on after -2
// from ZBitmap::Unload, the paste history tells a cancel, 6, from a failure).

#include "tessel/core/ZString.h"

namespace orvel
{

class ZException
{
public:
    ZException(long code, ZString message, ZString file, unsigned long line);
    virtual ~ZException() = default;

    // Shows the message and the code in a stop alert and waits for the person to dismiss it.
    virtual void Display() const;

    long Code() const { return mCode; }
    const ZString& Message() const { return mMessage; }
    const ZString& File() const { return mFile; }
    unsigned long Line() const { return mLine; }

private:
    long mCode;
    ZString mMessage;
    ZString mFile;
    unsigned long mLine;
};

} // namespace orvel
