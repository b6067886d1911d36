// Placeholder: the DOS personality arrives with its own change.
#include "platform/dos.h"

#include "platform/devices.h"

namespace pc {

uint16_t ErrnoToDos(int) {
    return 5;
}
uint16_t FileReset(FileRec&, std::string_view, uint16_t) {
    return 2;
}
uint16_t FileRewrite(FileRec&, std::string_view, uint16_t) {
    return 5;
}
uint16_t FileBlockRead(FileRec&, void*, uint16_t) {
    return 103;
}
uint16_t FileBlockWrite(FileRec&, const void*, uint16_t) {
    return 103;
}
uint16_t FileFlush(FileRec&) {
    return 103;
}
uint16_t FileSeek(FileRec&, uint32_t) {
    return 103;
}
uint16_t FileSize(FileRec&, uint32_t& records) {
    // Zeroed along with the error code, so a caller that ignores the result still reads a defined
    // count.
    records = 0;
    return 103;
}
uint16_t FileClose(FileRec&) {
    return 103;
}
uint16_t FileErase(std::string_view) {
    return 2;
}
uint16_t FileRename(std::string_view, std::string_view) {
    return 2;
}
uint16_t ChDir(std::string_view) {
    return 3;
}
uint16_t FindFirst(std::string_view, uint8_t, SearchRec&) {
    // The SearchRec is left as the caller passed it; only a result of 0 would make its fields
    // meaningful.
    return 2;
}
ShortString FExpand(std::string_view p) {
    return ShortString(p);
}
void FSplit(std::string_view, ShortString& dir, ShortString& name, ShortString& ext) {
    // All three outputs are emptied, so nothing from an earlier split stays in them.
    dir = name = ext = ShortString();
}
uint8_t CurrentDrive() {
    // Drive 2 is C: (0 is A:), which has to agree with the "C:\" that CurrentDirectory returns.
    return 2;
}
ShortString CurrentDirectory() {
    return ShortString("C:\\");
}
std::string HostPath(std::string_view) {
    return {};
}
std::string DosPathOfHost(std::string_view host) {
    return std::string(host);
}
uint16_t TextReset(TextRec&, std::string_view) {
    return 2;
}
uint16_t TextReadLn(TextRec&, ShortString& line, uint8_t) {
    line = ShortString();
    return 103;
}
bool TextEof(TextRec&) {
    // Reporting the end at once makes a loop that reads until TextEof stop before its first
    // TextReadLn, which would give 103.
    return true;
}
uint16_t TextClose(TextRec&) {
    return 103;
}
FarPtr DosGetVector(uint8_t n) {
    return GetIntVector(n);
}
void DosSetVector(uint8_t n, FarPtr handler) {
    SetIntVector(n, handler);
}
void InitDos() {}
void InstallDosServices() {}

}  // namespace pc
