/* C interface between the program and its run-time loaded archiver libraries.
 * Every library (Unlha32, UNZIP32, UNARJ32) exports these entries with its own
 * prefix P:  P, PGetVersion, PGetRunning, PGetBackGroundMode,
 * PSetBackGroundMode, PSetCursorMode, PCheckArchive, POpenArchive,
 * PCloseArchive, PFindFirst, PFindNext.
 * Strings are NUL-terminated CP932 bytes; paths are DOS-style paths
 * (drive letter, ':', '\' separators) resolved through the platform layer. */
#ifndef TANSU_ARCHIVER_API_H
#define TANSU_ARCHIVER_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *TansuWindow;  /* owner window (a QWidget*); may be NULL */
typedef void *TansuArchive; /* handle returned by POpenArchive; NULL = failure */

/* Success codes of the main command entry. */
enum { TANSU_ARC_OK = 0, TANSU_ARC_OK_WARNING = 0x8008 };

#pragma pack(push, 1)
typedef struct MemberInfo {
    uint32_t original_size;   /* uncompressed size */
    uint32_t compressed_size; /* compressed size */
    uint32_t crc;             /* check value of the member */
    uint32_t flag;            /* not read by the program */
    uint32_t os_type;         /* host operating-system code */
    uint16_t ratio;           /* compression ratio, per mille */
    uint16_t date;            /* MS-DOS date word */
    uint16_t time;            /* MS-DOS time word */
    char file_name[513];      /* member name with directory part */
    char reserved[3];
    char attribute[8]; /* attribute text, e.g. "--ah-" */
    char mode[8];      /* method text, e.g. "-lh5-" */
} MemberInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(MemberInfo) == 558, "MemberInfo is 558 bytes");
static_assert(__builtin_offsetof(MemberInfo, compressed_size) == 4, "offset");
static_assert(__builtin_offsetof(MemberInfo, crc) == 8, "offset");
static_assert(__builtin_offsetof(MemberInfo, flag) == 12, "offset");
static_assert(__builtin_offsetof(MemberInfo, os_type) == 16, "offset");
static_assert(__builtin_offsetof(MemberInfo, ratio) == 20, "offset");
static_assert(__builtin_offsetof(MemberInfo, date) == 22, "offset");
static_assert(__builtin_offsetof(MemberInfo, time) == 24, "offset");
static_assert(__builtin_offsetof(MemberInfo, file_name) == 26, "offset");
static_assert(__builtin_offsetof(MemberInfo, reserved) == 539, "offset");
static_assert(__builtin_offsetof(MemberInfo, attribute) == 542, "offset");
static_assert(__builtin_offsetof(MemberInfo, mode) == 550, "offset");
#else
_Static_assert(sizeof(MemberInfo) == 558, "MemberInfo is 558 bytes");
#endif

/* Signatures of the exports, for the loader side. */
typedef int (*TansuCommandFn)(TansuWindow owner, const char *command, char *output, uint32_t size);
typedef uint16_t (*TansuGetVersionFn)(void);
typedef int (*TansuGetRunningFn)(void);
typedef int (*TansuGetBackGroundModeFn)(void);
typedef int (*TansuSetBackGroundModeFn)(int mode);
typedef int (*TansuSetCursorModeFn)(int mode);
typedef int (*TansuCheckArchiveFn)(const char *path, int mode);
typedef TansuArchive (*TansuOpenArchiveFn)(TansuWindow owner, const char *path, uint32_t mode);
typedef int (*TansuCloseArchiveFn)(TansuArchive archive);
typedef int (*TansuFindFirstFn)(TansuArchive archive, const char *pattern, MemberInfo *info);
typedef int (*TansuFindNextFn)(TansuArchive archive, MemberInfo *info); /* 0 member, -1 end, else error */

/* Image plug-ins (one shared object each).
 * GetPictureInfo fills a TansuPictureInfo. GetPicture/GetPreview return, through info_block,
 * a TansuBitmapInfoHeader followed by its colour table (TansuRgbQuad entries: biClrUsed of
 * them, or 1 << biBitCount when that is 0 and biBitCount <= 8) and, through bits_block, the
 * pixel rows: bottom row first, each row padded to a multiple of 4 bytes. Both blocks are
 * allocated with malloc by the plug-in and released with free by the caller. Results: 0
 * success, -1 entry not implemented, 1 stopped by the progress callback, other values failure. */
#pragma pack(push, 1)
typedef struct TansuPictureInfo {
    int32_t left, top;             /* where the picture wants to be shown */
    int32_t width, height;         /* pixels */
    uint16_t x_density, y_density; /* pixel aspect x:y (0, 0 = square) */
    int16_t color_depth;           /* bits per pixel */
    char *text;                    /* comment/author as NUL-terminated CP932 (malloc; the caller frees it), or NULL */
} TansuPictureInfo;

typedef struct TansuBitmapInfoHeader {
    uint32_t biSize; /* 40 */
    int32_t biWidth;
    int32_t biHeight;       /* positive: bottom-up rows */
    uint16_t biPlanes;      /* 1 */
    uint16_t biBitCount;    /* 1, 4, 8, 24 (or 16, 32) */
    uint32_t biCompression; /* 0 = uncompressed */
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} TansuBitmapInfoHeader;

typedef struct TansuRgbQuad {
    uint8_t blue, green, red, reserved;
} TansuRgbQuad;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(__builtin_offsetof(TansuPictureInfo, color_depth) == 20, "colour depth at offset 20");
static_assert(sizeof(TansuBitmapInfoHeader) == 40, "bitmap information header is 40 bytes");
#endif

/* Image plug-in entries. */
typedef int (*TansuProgress)(int done, int total, int32_t user); /* non-zero = stop */
typedef int (*TansuIsSupportedFn)(const char *filename, const void *head4096);
typedef int (*TansuGetPictureInfoFn)(const char *buf, int32_t len, uint32_t flag, void *info);
typedef int (*TansuGetPictureFn)(const char *buf, int32_t len, uint32_t flag, void **info_block, void **bits_block,
                                 TansuProgress progress, int32_t user);

#define TANSU_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
}
#endif

#endif
