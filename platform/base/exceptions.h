// The only exceptions of the system: archive and file errors, and the invalid-argument
// error that collections raise for an index outside the list.
#pragma once

#include "platform/base/cstring.h"

class CException {
public:
    virtual ~CException() = default;
    // A text for the user or the log; never empty.
    virtual CString GetErrorMessage() const = 0;
};

class CArchiveException : public CException {
public:
    enum cause {
        none = 0,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
    };
    explicit CArchiveException(int cause = none, const CString& fileName = CString());
    CString GetErrorMessage() const override;

    int m_cause;
    CString m_strFileName;
};

class CFileException : public CException {
public:
    enum cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };
    CFileException(int cause = none, int osError = 0, const CString& fileName = CString());
    CString GetErrorMessage() const override;
    // Maps an errno value to a cause.
    static int CauseFromErrno(int err);

    int m_cause;
    int m_lOsError;
    CString m_strFileName;
};

class CInvalidArgException : public CException {
public:
    explicit CInvalidArgException(const CString& what = CString());
    CString GetErrorMessage() const override;

    CString m_what;
};
