#include "ZipListing.h"

#include <algorithm>
#include <cstdio>

#include "common/MemberFile.h"

namespace unzip32 {

std::string ListingHeader() {
    return "Name / Original    Packed Ratio     Date     Time Attr  Method      CRC\r\n"
           "------------------------------------------------------------------------------\r\n";
}

std::string ListingDate(uint16_t dosDate) {
    unsigned yy = ((dosDate >> 9) + 80) % 100, mm = (dosDate >> 5) & 15, dd = dosDate & 31;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u-%02u-%02u", yy, mm, dd);
    return buf;
}

std::string ListingLine(const ZipEntry &e) {
    uint64_t size = std::min<uint64_t>(e.size, 999999999u);
    uint64_t packed = std::min<uint64_t>(e.compressedSize, 4294967295u);
    unsigned ratio = e.size ? unsigned(std::min<uint64_t>(999, (e.compressedSize * 100 + e.size / 2) / e.size)) : 0;
    char ratioText[8];
    std::snprintf(ratioText, sizeof ratioText, "%u%%", ratio);
    unsigned hh = (e.dosTime >> 11) % 100, mi = ((e.dosTime >> 5) & 63) % 100, ss = (e.dosTime & 31) * 2;
    char cols[96];
    std::snprintf(cols, sizeof cols, "%9llu%10llu %4s %s %02u:%02u:%02u %4s %7s %08X\r\n",
                  static_cast<unsigned long long>(size), static_cast<unsigned long long>(packed), ratioText,
                  ListingDate(e.dosDate).c_str(), hh, mi, ss, archivers::AttributeText(e.DosAttributes()).c_str(),
                  MethodText(e.method).c_str(), e.crc);
    return std::string(e.Name()) + " " + cols;
}

std::string ListingFooter(std::size_t members, uint64_t size, uint64_t packed) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "------------------------------\r\n%zu file(s), %llu bytes, %llu packed\r\n",
                  members, static_cast<unsigned long long>(size), static_cast<unsigned long long>(packed));
    return buf;
}

}  // namespace unzip32
