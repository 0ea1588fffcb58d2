// Direct rewriting of LZH archives: member time stamps, attributes and order.
// Each run copies the archive into a work file and puts that in the archive's place;
// every failure leaves the archive as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "RewriteProgress.h"

class LzhArchive;

// Run errors besides the header errors 1..5 of LzhArchive::ReadHeader.
enum : int {
    kRewriteCancelled = -1,
    kRewriteWriteFailed = -2,
};

// owner: the view that gets the keyboard focus back; the progress window comes from the
// installed LzhUiHooks (none without them). stampArchive: the archive file takes its newest member's time. selection:
// one value per member in archive order, non-zero = change. newOrder: archive positions in the order the members are to
// have.
bool RewriteTimeStamps(void *owner, const std::string &archivePath, const std::vector<uint16_t> &selection,
                       int64_t time, bool stampArchive = false);
bool RewriteAttributes(void *owner, const std::string &archivePath, const std::vector<uint16_t> &selection, int bits,
                       bool stampArchive = false);
bool RewriteOrder(void *owner, const std::string &archivePath, const std::vector<uint16_t> &newOrder,
                  bool stampArchive = false);

// The same with a given progress window (closed at the end).
bool RewriteTimeStamps(RewriteProgress &progress, const std::string &archivePath,
                       const std::vector<uint16_t> &selection, int64_t time, bool stampArchive = false);
bool RewriteAttributes(RewriteProgress &progress, const std::string &archivePath,
                       const std::vector<uint16_t> &selection, int bits, bool stampArchive = false);
bool RewriteOrder(RewriteProgress &progress, const std::string &archivePath, const std::vector<uint16_t> &newOrder,
                  bool stampArchive = false);

// Reports a non-zero error and deletes the work file, or completes the work file and puts it
// in the archive's place. True when the archive was replaced.
bool CommitRewrite(LzhArchive &archive, int error, RewriteProgress &progress);
