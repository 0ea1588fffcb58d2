// Result codes of the archiver libraries' main entry (0 = success).
// 0x8008 is read as success by the program and is therefore never used for a failure.
#pragma once

namespace archivers {

enum ResultCode : int {
    kOk = 0,
    kErrDiskSpace = 0x8005,
    kErrReadOnly = 0x8006,
    kErrUserSkip = 0x8007,
    kErrMethod = 0x8009,    // compression method not supported
    kErrPassword = 0x800A,  // encrypted member
    kErrFileCrc = 0x800C,   // member data does not match its check value
    kErrFileOpen = 0x800D,  // output file cannot be created
    kErrNotExist = 0x800F,  // named member not in the archive
    kErrMakeDirectory = 0x8012,
    kErrCannotWrite = 0x8013,
    kErrHuffmanCode = 0x8014,  // damaged compressed stream
    kErrHeaderCrc = 0x8016,
    kErrHeaderBroken = 0x8017,
    kErrArcFileOpen = 0x8018,  // archive cannot be opened
    kErrNotArcFile = 0x8019,   // not an archive of this kind
    kErrCannotRead = 0x801A,
    kErrCommandName = 0x801C,  // unknown command or switch
    kErrNoMemory = 0x801E,
    kErrAlreadyRunning = 0x801F,
    kErrUserCancel = 0x8020,
    kErrNotSupport = 0x8023,
    kErrResponseRead = 0x802A,
    kErrNotFilename = 0x802B,
    kErrEof = 0x802D,  // archive ends inside a member
    kErrBufferTooSmall = 0x8040,
};

}  // namespace archivers
