// Tiny DOS programs made in the tests: a few bytes of machine code that
// create a file in the current directory and end.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace tiny_dos {

inline std::string Bytes(std::initializer_list<uint8_t> b) {
    return std::string(b.begin(), b.end());
}
inline std::string Word(uint16_t v) {
    return Bytes({static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)});
}

// Machine code that creates `name` in the current directory (int 21h function
// 3Ch), writes what `what` says into it (40h), closes it (3Eh) and ends (4Ch).
// `base` is the offset the code runs at: 100h in a .COM file, 0 in an .EXE,
// whose code first points DS at its own segment (DOS starts it with DS at
// the program segment prefix). With `tail`, the file gets the command tail
// from the prefix (its length at 80h, the characters from 81h), else "OK".
inline std::string CreateFileCode(const std::string& name, uint16_t base, bool tail) {
    const bool exe = base == 0;
    std::string code = exe ? Bytes({0x0E, 0x1F}) : std::string();  // push cs; pop ds
    const uint16_t body = tail ? 33 : 30;
    const uint16_t fname = static_cast<uint16_t>(base + code.size() + body);
    const uint16_t data = static_cast<uint16_t>(fname + name.size() + 1);
    code += Bytes({0xB4, 0x3C, 0x31, 0xC9, 0xBA}) + Word(fname);  // mov ah,3Ch; xor cx,cx; mov dx
    code += Bytes({0xCD, 0x21, 0x89, 0xC3, 0xB4, 0x40});          // int 21h; mov bx,ax; mov ah,40h
    if (tail) {
        // xor ch,ch; mov cl,[0080h]; mov dx,0081h
        code += Bytes({0x30, 0xED, 0x8A, 0x0E, 0x80, 0x00, 0xBA, 0x81, 0x00});
    } else {
        code += Bytes({0xB9, 0x02, 0x00, 0xBA}) + Word(data);  // mov cx,2; mov dx
    }
    code += Bytes({0xCD, 0x21, 0xB4, 0x3E, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21});
    code += name + std::string(1, '\0');
    if (!tail) code += "OK";
    return code;
}

inline std::string ComProgram(const std::string& name, bool tail = false) {
    return CreateFileCode(name, 0x100, tail);
}

// An .EXE with the smallest header: two paragraphs, no relocations, the stack
// at offset 100h of the program's segment with 256 bytes more memory than
// the image.
inline std::string ExeProgram(const std::string& name) {
    std::string image = CreateFileCode(name, 0, false);
    const uint16_t total = static_cast<uint16_t>(32 + image.size());
    std::string header = "MZ" + Word(total % 512) + Word((total + 511) / 512) + Word(0) + Word(2) +
                         Word(0x10) + Word(0xFFFF) + Word(0) + Word(0x100) + Word(0) + Word(0) +
                         Word(0) + Word(0x1C) + Word(0) + std::string(4, '\0');
    return header + image;
}

}  // namespace tiny_dos
