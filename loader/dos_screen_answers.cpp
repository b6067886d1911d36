// What the terminal answers itself, and what it does where libvterm 0.1.4
// does not as xterm does. Feed looks at the control sequences on their way
// to libvterm: it holds back the ones to look at until they are complete
// (a sequence may be cut anywhere between two reads), answers or carries
// out some itself, and passes everything else on as it came.
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "loader/dos_screen.h"

namespace loader {

namespace {

constexpr char kEsc = 0x1B;
constexpr char kBel = 0x07;
constexpr char kCan = 0x18;
constexpr char kSub = 0x1A;
// Longer sequences are not ours to answer: they are passed on as they come.
constexpr std::size_t kLongestHeld = 256;
// libvterm takes a string (a DCS query, a title) only when it gets all of
// it in one write: strings up to this long are held until they end.
constexpr std::size_t kLongestString = 4096;

// Device Attributes. Primary: a VT220-class terminal (62) with ANSI colour
// (22), and no claim to what this screen cannot do (132 columns, printer,
// sixels, locator, rectangular editing): what xterm set up as a VT220 says
// of the features it has here. Secondary: VT220 (1) of xterm patch 279, so
// that programs keyed to TERM=xterm-256color use what libvterm has (SGR
// mouse reports, the cursor queries), and firmware 0.
constexpr const char* kPrimaryAttributes = "\x1b[?62;22c";
constexpr const char* kSecondaryAttributes = "\x1b[>1;279;0c";
// The default colours of mode 03h's standard palette: light grey (AAh in
// each gun) on black, as OSC 10 and 11 tell them.
constexpr const char* kDefaultForeground = "rgb:aaaa/aaaa/aaaa";
constexpr const char* kDefaultBackground = "rgb:0000/0000/0000";

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}
// Shown as a character of its own: printable ASCII and any byte of a UTF-8
// sequence.
bool IsGraphic(char c) {
    return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
}
// How many bytes at the end of `text` begin a UTF-8 character that is not
// complete there (0 for none).
std::size_t IncompleteUtf8(std::string_view text) {
    const std::size_t n = text.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(text[n - back]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}
bool IsFinal(char c) {
    return c >= 0x40 && c <= 0x7E;
}

struct Csi {
    char leader = 0;            // '?', '>', '<', '=' or none
    std::vector<long> params;   // -1 where missing
    std::string intermediates;  // 20h-2Fh before the final byte
    std::string controls;       // C0 controls inside, done in their place
    char final = 0;
};

Csi ParseCsi(const std::string& seq) {
    Csi csi;
    csi.final = seq.back();
    std::string body;
    for (std::size_t i = 2; i + 1 < seq.size(); ++i) {
        (IsControl(seq[i]) ? csi.controls : body) += seq[i];
    }
    std::size_t at = 0;
    if (!body.empty() && body[0] >= '<' && body[0] <= '?') csi.leader = body[at++];
    std::size_t end = body.size();
    while (end > at && body[end - 1] >= 0x20 && body[end - 1] <= 0x2F) --end;
    csi.intermediates = body.substr(end);
    if (end > at) {
        long value = -1;
        for (std::size_t i = at; i < end; ++i) {
            const char c = body[i];
            if (c >= '0' && c <= '9') {
                value = (value < 0 ? 0 : value) * 10 + (c - '0');
                if (value > 65535) value = 65535;
            } else if (c == ';') {
                csi.params.push_back(value);
                value = -1;
            }
        }
        csi.params.push_back(value);
    }
    return csi;
}

long Param(const Csi& csi, std::size_t i) {
    return i < csi.params.size() ? csi.params[i] : -1;
}

}  // namespace

void DosScreen::Feed(std::string_view bytes) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t from = 0;  // start of the bytes passed on as they are
    std::size_t i = 0;
    const auto hold_from = [&](std::size_t at) { from = at; };
    while (i < n) {
        const char b = p[i];
        switch (scan_) {
            case Scan::kGround: {
                // Text goes on in one piece up to the next escape or shift.
                std::size_t end = i;
                while (end < n &&
                       !(IsControl(p[end]) && (p[end] == kEsc || p[end] == 0x0E || p[end] == 0x0F)))
                    ++end;
                const std::string_view run(p + i, end - i);
                if (!run.empty()) {
                    // A UTF-8 character the run ends inside waits for the
                    // rest.
                    std::string joined;
                    std::string_view text = run;
                    if (!utf8_held_.empty()) text = joined.assign(utf8_held_).append(run);
                    const std::size_t tail = IncompleteUtf8(text);
                    Text(text.substr(0, text.size() - tail));
                    utf8_held_.assign(text.substr(text.size() - tail));
                }
                i = end;
                hold_from(i);
                if (i == n) break;
                if (!utf8_held_.empty()) {
                    // Cut by an escape or a shift: a replacement character
                    // where it stood, as xterm shows one, not before the next
                    // text, where libvterm would.
                    Pass("\xEF\xBF\xBD");
                    utf8_held_.clear();
                    last_graphic_ = true;
                }
                if (p[i] != kEsc) {
                    // SO and SI: G1 or G0 into GL, done here (libvterm is
                    // given the set to use as its G0).
                    charsets_.gl = p[i] == 0x0E ? 1 : 0;
                    last_graphic_ = false;
                    hold_from(++i);
                    break;
                }
                graphic_before_ = last_graphic_;
                last_graphic_ = false;
                held_.assign(1, kEsc);
                scan_ = Scan::kEsc;
                hold_from(++i);
                break;
            }
            case Scan::kEsc:
            case Scan::kEscIntermediate:
                ++i;
                if (b == kEsc) {
                    Pass(held_);
                    held_.assign(1, kEsc);
                    scan_ = Scan::kEsc;
                    graphic_before_ = false;
                } else if (b == kCan || b == kSub) {
                    held_ += b;
                    Pass(held_);
                    scan_ = Scan::kGround;
                } else if (IsControl(b)) {
                    held_ += b;  // done inside the sequence, as libvterm does
                } else if (scan_ == Scan::kEsc && b == '[') {
                    held_ += b;
                    scan_ = Scan::kCsi;
                } else if (scan_ == Scan::kEsc && b == ']') {
                    held_ += b;
                    scan_ = Scan::kOsc;
                } else if (scan_ == Scan::kEsc && (b == 'P' || b == 'X' || b == '^' || b == '_')) {
                    held_ += b;
                    scan_ = Scan::kString;
                } else if (b >= 0x20 && b <= 0x2F && held_.size() < kLongestHeld) {
                    held_ += b;
                    scan_ = Scan::kEscIntermediate;
                } else {
                    held_ += b;
                    scan_ = Scan::kGround;
                    EscFinal(held_);
                }
                hold_from(i);
                break;
            case Scan::kCsi:
                ++i;
                if (b == kEsc) {
                    Pass(held_);
                    held_.assign(1, kEsc);
                    scan_ = Scan::kEsc;
                } else if (b == kCan || b == kSub) {
                    held_ += b;
                    Pass(held_);
                    scan_ = Scan::kGround;
                } else if (IsFinal(b)) {
                    held_ += b;
                    scan_ = Scan::kGround;
                    Csi(held_);
                } else if (held_.size() >= kLongestHeld) {
                    held_ += b;
                    Pass(held_);
                    scan_ = Scan::kCsiPassed;
                } else {
                    held_ += b;
                }
                hold_from(i);
                break;
            case Scan::kCsiPassed:
                // Passed on as it comes, up to its final byte.
                ++i;
                if (IsFinal(b) || b == kCan || b == kSub) {
                    Pass(std::string_view(p + from, i - from));
                    scan_ = Scan::kGround;
                    hold_from(i);
                }
                break;
            case Scan::kOsc:
                if (b >= '0' && b <= '9' && held_.size() < 8) {
                    held_ += b;
                    hold_from(++i);
                } else if (b == ';' && (held_ == "\x1b]10" || held_ == "\x1b]11")) {
                    held_ += b;
                    scan_ = Scan::kOscHeld;
                    hold_from(++i);
                } else {
                    // Not a colour query: an OSC like any other string,
                    // from this byte on.
                    scan_ = Scan::kString;
                }
                break;
            case Scan::kOscHeld:
                ++i;
                if (!held_.empty() && held_.back() == kEsc) {
                    if (b == '\\') {
                        held_.pop_back();
                        scan_ = Scan::kGround;
                        Osc(held_, false);
                    } else {
                        held_ += b;
                        Pass(held_);
                        scan_ = Scan::kGround;
                    }
                } else if (b == kBel) {
                    scan_ = Scan::kGround;
                    Osc(held_, true);
                } else if (b == kCan || b == kSub || held_.size() >= kLongestHeld) {
                    held_ += b;
                    Pass(held_);
                    scan_ = b == kCan || b == kSub ? Scan::kGround : Scan::kStringPassed;
                } else {
                    held_ += b;
                }
                hold_from(i);
                break;
            case Scan::kString:
                ++i;
                held_ += b;
                if (b == kBel || b == kCan || b == kSub) {
                    Pass(held_);
                    scan_ = Scan::kGround;
                } else if (b == kEsc) {
                    // The terminator ESC \ or a new sequence: which, the next
                    // byte tells.
                    scan_ = Scan::kStringEsc;
                } else if (held_.size() >= kLongestString) {
                    Pass(held_);
                    scan_ = Scan::kStringPassed;
                }
                hold_from(i);
                break;
            case Scan::kStringPassed:
                ++i;
                if (b == kBel || b == kCan || b == kSub) {
                    Pass(std::string_view(p + from, i - from));
                    scan_ = Scan::kGround;
                    hold_from(i);
                } else if (b == kEsc) {
                    Pass(std::string_view(p + from, i - 1 - from));
                    held_.assign(1, kEsc);
                    scan_ = Scan::kStringEsc;
                    hold_from(i);
                }
                break;
            case Scan::kStringEsc:
                if (b == '\\') {
                    held_ += b;
                    Pass(held_);
                    scan_ = Scan::kGround;
                    hold_from(++i);
                } else {
                    // ESC ends the string and starts a sequence, of which
                    // this byte is the next.
                    held_.back() = kEsc;
                    held_ += '\\';
                    Pass(held_);
                    held_.assign(1, kEsc);
                    scan_ = Scan::kEsc;
                }
                break;
        }
    }
    if (scan_ == Scan::kStringPassed || scan_ == Scan::kCsiPassed) {
        Pass(std::string_view(p + from, n - from));
    }
}

void DosScreen::Text(std::string_view text) {
    if (text.empty()) return;
    if (single_ != 0) {
        // SS2 or SS3: the next graphic character from G2 or G3; controls
        // before it are done as they come.
        std::size_t at = 0;
        while (at < text.size() && IsControl(text[at])) ++at;
        PassIn(charsets_.gl, text.substr(0, at));
        if (at == text.size()) return;
        const int set = single_;
        single_ = 0;
        if (static_cast<unsigned char>(text[at]) < 0x80) PassIn(set, text.substr(at++, 1));
        text.remove_prefix(at);
    }
    PassIn(charsets_.gl, text);
}

void DosScreen::PassIn(int set, std::string_view text) {
    if (text.empty()) return;
    const std::string& final = charsets_.g[set];
    if (final == "A" && (charsets_.g96[set] || !nrc_)) {
        // ISO Latin-1's upper half: 20h-7Fh as A0h-FFh, as xterm shows a
        // set designated `A` without NRC mode, whether as a 96-character
        // set (ESC - A) or as a 94-character one (ESC ) A, which only NRC
        // mode makes British). 7Fh is ÿ then, not DEL.
        VtermCharset("B");
        std::string out;
        out.reserve(text.size() * 2);
        for (char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u <= 0x7F) {
                out += static_cast<char>(u < 0x40 ? 0xC2 : 0xC3);
                out += static_cast<char>(0x80 | ((u + 0x80) & 0x3F));
            } else {
                out += c;
            }
        }
        last_graphic_ = IsGraphic(text.back()) || text.back() == 0x7F;
        Pass(out);
        return;
    }
    last_graphic_ = IsGraphic(text.back());
    if (final == "0") {
        // The DEC special graphics set; its '_' is a blank there (libvterm
        // shows the underscore).
        VtermCharset("0");
        for (std::size_t at; (at = text.find('_')) != std::string_view::npos;) {
            Pass(text.substr(0, at));
            Pass(" ");
            text.remove_prefix(at + 1);
        }
        Pass(text);
        return;
    }
    // libvterm knows the British set besides ASCII; others show as ASCII.
    VtermCharset(final == "A" ? "A" : "B");
    if (final == "B") {
        PassText(text);  // long runs of plain ASCII go into the cells directly
    } else {
        Pass(text);
    }
}

void DosScreen::VtermCharset(const char* final) {
    if (vterm_charset_ == final) return;
    vterm_charset_ = final;
    Pass(std::string("\x1b(") + final);
}

void DosScreen::EscFinal(const std::string& seq) {
    if (seq.size() >= 3 && std::string_view("()*+-./").find(seq[1]) != std::string_view::npos) {
        // A designation, into G0-G3 as a 94-character set with ( ) * +, into
        // G1-G3 as a 96-character set with - . /; used as Text passes it on.
        // Controls inside are done in their place.
        const std::size_t kind = std::string_view("()*+-./").find(seq[1]);
        const int set = static_cast<int>(kind < 4 ? kind : kind - 3);
        std::string final = seq.substr(2), controls;
        for (char c : final) {
            if (IsControl(c)) controls += c;
        }
        std::erase_if(final, IsControl);
        Pass(controls);
        charsets_.g[set] = final;
        charsets_.g96[set] = kind >= 4;
        return;
    }
    if (seq.size() == 2 && std::string_view("NOno~}|").find(seq[1]) != std::string_view::npos) {
        // SS2, SS3, LS2 and LS3 carried out here; the shifts into GR
        // (LS1R, LS2R, LS3R) do nothing in UTF-8, where bytes from 80h on
        // are parts of characters.
        if (seq[1] == 'N' || seq[1] == 'O') single_ = seq[1] == 'N' ? 2 : 3;
        if (seq[1] == 'n' || seq[1] == 'o') charsets_.gl = seq[1] == 'n' ? 2 : 3;
        return;
    }
    if (seq.size() == 2 && (seq[1] == 'V' || seq[1] == 'W')) {
        // SPA and EPA: the start and the end of a guarded area, which no
        // erase clears (libvterm knows only DECSCA's protection).
        guarded_ = seq[1] == 'V';
        return;
    }
    Pass(seq);
    if (seq.size() == 2 && seq[1] == '7') {
        SaveCharsets();
    } else if (seq.size() == 2 && seq[1] == '8') {
        RestoreCharsets();
    } else if (seq.size() == 2 && seq[1] == 'c') {
        // A full reset: the character sets and the cursor as at the start.
        SetCharsets(Charsets{});
        saved_charsets_[0] = saved_charsets_[1] = Charsets{};
        nrc_ = false;
        guarded_ = false;
        cursor_blink_ = false;
        origin_asked_ = false;
        lr_margins_ = origin_maybe_ = false;
        saved_origin_maybe_[0] = saved_origin_maybe_[1] = false;
    }
}

void DosScreen::SaveCharsets() {
    saved_charsets_[alt_screen_] = charsets_;
    saved_origin_maybe_[alt_screen_] = origin_maybe_;
}

void DosScreen::RestoreCharsets() {
    SetCharsets(saved_charsets_[alt_screen_]);
    // Whichever cursor is restored may hold origin mode (xterm's does,
    // libvterm 0.1.4's does not).
    origin_maybe_ = origin_maybe_ || saved_origin_maybe_[0] || saved_origin_maybe_[1];
}

void DosScreen::SetCharsets(const Charsets& sets) {
    charsets_ = sets;
    single_ = 0;
    // libvterm's own G0 as well, whatever a reset made of it.
    vterm_charset_.clear();
    VtermCharset("B");
}

DosScreen::Region DosScreen::ScrollRegion() {
    // libvterm knows them and says so to DECRQM and DECRQSS; their answers
    // are not the program's.
    std::string program_output;
    program_output.swap(output_);
    Pass("\x1b[?6$p\x1bP$qr\x1b\\\x1bP$qs\x1b\\");
    std::string replies;
    replies.swap(output_);
    output_.swap(program_output);
    Region region;
    region.origin = replies.find("\x1b[?6;1$y") != std::string::npos;
    // "DCS 1 $ r top ; bottom r" then "DCS 1 $ r left ; right s", 1-based.
    const auto pair = [&](char final, int& first, int& last, int most) {
        std::size_t at = replies.find("$r");
        while (at != std::string::npos) {
            char* end = nullptr;
            const long a = std::strtol(replies.c_str() + at + 2, &end, 10);
            const long b = *end == ';' ? std::strtol(end + 1, &end, 10) : most;
            if (*end == final) {
                first = static_cast<int>(std::clamp(a, 1L, static_cast<long>(most))) - 1;
                last = static_cast<int>(std::clamp(b, a, static_cast<long>(most)));
                return;
            }
            at = replies.find("$r", at + 2);
        }
    };
    pair('r', region.top, region.bottom, kRows);
    pair('s', region.left, region.right, kColumns);
    return region;
}

void DosScreen::Mode(int mode, bool set) {
    char seq[24];
    switch (mode) {
        case 3:
            // DECCOLM: the screen stays 80 columns, but is cleared with the
            // margins reset and the cursor home, as a switch of width does.
            Pass("\x1b[r\x1b[2J\x1b[H");
            return;
        case 47:
            // The alternate screen without saving the cursor.
            Pass(set ? "\x1b[?1047h" : "\x1b[?1047l");
            return;
        case 1048:
            Pass(set ? "\x1b[?1048h" : "\x1b[?1048l");
            set ? SaveCharsets() : RestoreCharsets();
            return;
        case 1049:
            // The cursor saved on the primary screen before the switch and
            // restored there after the switch back.
            if (set && !alt_screen_) SaveCharsets();
            Pass(set ? "\x1b[?1049h" : "\x1b[?1049l");
            if (!set) RestoreCharsets();
            return;
        default:
            std::snprintf(seq, sizeof seq, "\x1b[?%d%c", mode, set ? 'h' : 'l');
            Pass(seq);
            return;
    }
}

void DosScreen::Csi(const std::string& seq) {
    const loader::Csi csi = ParseCsi(seq);
    const auto answer = [&](const std::string& reply) {
        Pass(csi.controls);
        output_ += reply;
    };
    char reply[48];
    if (csi.intermediates.empty()) {
        switch (csi.final) {
            case 'c':
                // Device Attributes.
                if (Param(csi, 0) <= 0 && csi.params.size() <= 1) {
                    if (csi.leader == 0) return answer(kPrimaryAttributes);
                    if (csi.leader == '>') return answer(kSecondaryAttributes);
                }
                break;
            case 'x':
                // DECREQTPARM: no parity, 8 bits, 38400 baud both ways, as
                // xterm answers; 2 for a request of 0 (reports may come
                // unasked), 3 for a request of 1.
                if (csi.leader == 0 && csi.params.size() <= 1) {
                    const long kind = Param(csi, 0) < 0 ? 0 : Param(csi, 0);
                    if (kind > 1) return answer("");
                    std::snprintf(reply, sizeof reply, "\x1b[%ld;1;1;128;128;1;0x", kind + 2);
                    return answer(reply);
                }
                break;
            case 'n':
                // The cursor position report, relative to the scroll
                // region's top in origin mode.
                if ((csi.leader == 0 || csi.leader == '?') && csi.params.size() == 1 &&
                    Param(csi, 0) == 6) {
                    Pass(csi.controls);
                    const Region region = origin_asked_ ? ScrollRegion() : Region{};
                    VTermPos pos{};
                    vterm_state_get_cursorpos(state_, &pos);
                    const int row = pos.row + 1 - (region.origin ? region.top : 0);
                    std::snprintf(reply, sizeof reply, "\x1b[%s%d;%dR", csi.leader ? "?" : "", row,
                                  pos.col + 1);
                    output_ += reply;
                    return;
                }
                break;
            case 'h':
            case 'l':
                if (csi.leader == '?') {
                    for (long m : csi.params) {
                        origin_asked_ = origin_asked_ || m == 6;
                        if (m == 42) nrc_ = csi.final == 'h';  // DECNRCM
                        if (m == 69) lr_margins_ = csi.final == 'h';
                        if (m == 6) origin_maybe_ = csi.final == 'h';
                    }
                    bool ours = false;
                    for (long m : csi.params)
                        ours = ours || m == 3 || m == 47 || m == 1048 || m == 1049;
                    if (!ours) break;
                    Pass(csi.controls);
                    for (long m : csi.params) {
                        if (m >= 0) Mode(static_cast<int>(m), csi.final == 'h');
                    }
                    return;
                }
                break;
            case 'b':
                // REP repeats the graphic character just before it; after
                // anything else (another REP among them) it does nothing, as
                // in xterm. libvterm repeats its last glyph by its width,
                // so one of no width (a lone combining mark, a zero-width
                // space) would repeat for ever: such a REP does nothing.
                if (csi.leader == 0 && (!graphic_before_ || last_put_.width <= 0)) {
                    return Pass(csi.controls);
                }
                break;
            case 'J':
                // ED 3: the scrollback is erased, the screen stays.
                if (csi.leader == 0 && csi.params.size() == 1 && Param(csi, 0) == 3) {
                    Pass(csi.controls);
                    grid_.ClearHistory();
                    view_offset_ = 0;
                    changed_ = true;
                    return;
                }
                break;
            case 's':
            case 'u':
                // SCOSC and SCORC: the cursor saved and restored as DECSC
                // and DECRC do.
                if (csi.leader == 0 && csi.params.empty()) {
                    Pass(csi.controls);
                    EscFinal(csi.final == 's' ? "\x1b"
                                                "7"
                                              : "\x1b"
                                                "8");
                    return;
                }
                break;
            default:
                break;
        }
    } else if (csi.intermediates == " " && (csi.final == '@' || csi.final == 'A') &&
               csi.leader == 0 && csi.params.size() <= 1) {
        // SL and SR: the scroll region's columns move left or right by the
        // count, the cursor stays (libvterm does neither).
        Pass(csi.controls);
        const int count = Param(csi, 0) <= 0 ? 1 : static_cast<int>(Param(csi, 0));
        const Region r = ScrollRegion();
        UpdatePen();
        grid_.Scroll(GridRect{r.top, r.bottom, r.left, r.right}, 0,
                     csi.final == '@' ? count : -count, erase_cell_);
        changed_ = true;
        return;
    } else if (csi.intermediates == "!" && csi.final == 'p' && csi.leader == 0) {
        // DECSTR, a soft reset: the character sets and a guarded area too.
        Pass(seq);
        SetCharsets(Charsets{});
        guarded_ = false;
        return;
    }
    Pass(seq);
}

void DosScreen::Osc(const std::string& seq, bool bel) {
    // "ESC ] 10 ; ? ; ?": each "?" asks for the next colour from 10 on.
    int colour = seq[3] == '0' ? 10 : 11;
    std::size_t at = 5;
    while (at <= seq.size()) {
        std::size_t end = seq.find(';', at);
        if (end == std::string::npos) end = seq.size();
        if (seq.compare(at, end - at, "?") == 0 && colour <= 11) {
            output_ += std::string("\x1b]") + std::to_string(colour) + ";" +
                       (colour == 10 ? kDefaultForeground : kDefaultBackground) +
                       (bel ? "\x07" : "\x1b\\");
        }
        ++colour;
        at = end + 1;
    }
}

}  // namespace loader
