/*
 * Reads and edits INI text without reparsing it into a structure. LineReader walks the text one
 * line at a time, starting past a leading byte-order mark; for each line it records the offsets of
 * the content and of the next line, and sorts the line into blank, comment, section, entry or
 * other. FindValue and SetValue both drive LineReader, compare names case-insensitively, and look
 * only inside the first section whose name matches. SetValue either writes the new value over the
 * old value's bytes, or inserts a key=value line, or appends a new section, so the rest of the
 * text stays byte for byte.
 */
#include "platform/profile/ini_text.h"

#include "ui/sysutils.h"

namespace nuvo::ini {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kLineBreakBytes = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view TrimLeft(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    // For text made only of blanks this returns an empty view at the end of the text, not a
    // default view, so data() still points inside it; SetValue's offset arithmetic depends on
    // that.
    return first == std::string_view::npos ? text.substr(text.size()) : text.substr(first);
}

std::string_view Trim(std::string_view text) {
    text = TrimLeft(text);
    const std::size_t last = text.find_last_not_of(kBlanks);
    // When only blanks remain, last is npos and the length is 0, and data() stays where TrimLeft
    // left it.
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

bool Contains(std::string_view text, std::string_view anyOf) {
    return text.find_first_of(anyOf) != std::string_view::npos;
}

// The kind depends only on the first non-blank character. name and value are views into the
// content, so they are valid only while the text is.
void Classify(std::string_view content, Line& line) {
    const std::string_view rest = TrimLeft(content);
    line.name = {};
    line.value = {};
    if (rest.empty()) {
        line.kind = LineKind::Blank;
    } else if (rest.front() == ';') {
        line.kind = LineKind::Comment;
    } else if (rest.front() == '[') {
        // A '[' without a ']' is Other. Anything after the first ']' is ignored, so "[ a ]x" names
        // section "a".
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            line.kind = LineKind::Other;
        } else {
            line.kind = LineKind::Section;
            line.name = Trim(rest.substr(1, close - 1));
        }
    } else if (const std::size_t equals = rest.find('='); equals != std::string_view::npos) {
        line.kind = LineKind::Entry;
        line.name = Trim(rest.substr(0, equals));
        line.value = Trim(rest.substr(equals + 1));
    } else {
        line.kind = LineKind::Other;
    }
}

// Whether the text, past a byte-order mark, has bytes after its last line break.
bool EndsInsideALine(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return !text.empty() && text.back() != '\r' && text.back() != '\n';
}

// Appends `entry` and a line break as a line that will stand before `following`. A lone CR
// right before an LF would fuse with it into one break and swallow the next (blank) line,
// so then CRLF is used.
void AppendLine(std::string& out, std::string_view entry, std::string_view lineBreak,
                std::string_view following) {
    out += entry;
    if (lineBreak == "\r" && following.starts_with('\n')) {
        out += "\r\n";
    } else {
        out += lineBreak;
    }
}

}  // namespace

LineReader::LineReader(std::string_view text) : text_(text) {
    if (text_.starts_with(kByteOrderMark)) position_ = kByteOrderMark.size();
}

bool LineReader::Next(Line& line) {
    // A final line break produces no extra empty line: for "a\n" the first line has next 2, which
    // equals the size.
    if (position_ >= text_.size()) return false;
    const std::size_t breakAt = text_.find_first_of(kLineBreakBytes, position_);
    line.begin = position_;
    // begin..end is the content without its break; next skips a CRLF as one break, or a lone CR or
    // LF. For "a\r\nb", end is 1 and next is 3.
    line.end = breakAt == std::string_view::npos ? text_.size() : breakAt;
    line.next = line.end;
    if (line.next < text_.size()) {
        const bool crlf = text_[line.next] == '\r' && line.next + 1 < text_.size() &&
                          text_[line.next + 1] == '\n';
        line.next += crlf ? 2 : 1;
    }
    Classify(text_.substr(line.begin, line.end - line.begin), line);
    position_ = line.next;
    return true;
}

bool NamesMatch(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Names must have the same length and match byte for byte after AsciiLowerCase, so "Speed"
        // matches "SPEED".
        if (AsciiLowerCase(a[i]) != AsciiLowerCase(b[i])) return false;
    }
    return true;
}

std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    // The returned view points into `text`, so it is valid only while the text is.
    if (section.empty() || key.empty()) return std::nullopt;
    LineReader reader(text);
    Line line;
    bool inSection = false;
    while (reader.Next(line)) {
        if (line.kind == LineKind::Section) {
            if (inSection) return std::nullopt;  // only the first matching section counts
            inSection = NamesMatch(line.name, section);
        } else if (inSection && line.kind == LineKind::Entry && NamesMatch(line.name, key)) {
            return line.value;
        }
    }
    return std::nullopt;
}

bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
    using namespace std::string_view_literals;
    section = Trim(section);
    key = Trim(key);
    // A line break or NUL would split the line, ']' would end the section name early, '=' would
    // move the key's split, and a key starting with '[' or ';' would read back as a section or a
    // comment. The sv literals keep the NUL in each set.
    return !section.empty() && !Contains(section, "\r\n\0]"sv) &&  //
           !key.empty() && !Contains(key, "\r\n\0="sv) && key.front() != '[' &&
           key.front() != ';' &&  //
           !Contains(value, "\r\n\0"sv);
}

std::string_view LineBreakOf(std::string_view text) {
    const std::size_t breakAt = text.find_first_of(kLineBreakBytes);
    if (breakAt == std::string_view::npos) return "\r\n";
    if (text[breakAt] == '\n') return "\n";
    return text.substr(breakAt + 1).starts_with('\n') ? "\r\n" : "\r";
}

std::optional<std::string> SetValue(std::string_view text, std::string_view section,
                                    std::string_view key, std::string_view value) {
    // This is the only case that returns nullopt.
    if (!IsWritable(section, key, value)) return std::nullopt;
    section = Trim(section);
    key = Trim(key);

    LineReader reader(text);
    Line line;
    bool inSection = false;
    std::optional<Line> lastLineOfSection;  // the line a new entry goes after
    while (reader.Next(line)) {
        if (line.kind == LineKind::Section) {
            // The search ends when the first matching section ends, so a later section with the
            // same name is never touched.
            if (inSection) break;
            if (NamesMatch(line.name, section)) {
                inSection = true;
                lastLineOfSection = line;
            }
            continue;
        }
        if (!inSection) continue;
        if (line.kind == LineKind::Entry && NamesMatch(line.name, key)) {
            // line.value is a view into text, so its offset comes from pointer difference. For
            // "Speed=" the empty value sits just after '=', and the new value goes there.
            const auto valueBegin = static_cast<std::size_t>(line.value.data() - text.data());
            std::string out;
            out.reserve(text.size() - line.value.size() + value.size());
            out.append(text.substr(0, valueBegin));
            out.append(value);
            out.append(text.substr(valueBegin + line.value.size()));
            return out;
        }
        // Blank and comment lines do not move the anchor, so a new entry goes after the last real
        // line, above any trailing comments.
        if (line.kind != LineKind::Blank && line.kind != LineKind::Comment) {
            lastLineOfSection = line;
        }
    }

    const std::string_view lineBreak = LineBreakOf(text);
    std::string entry;
    entry.reserve(key.size() + 1 + value.size());
    entry.append(key).append("=").append(value);

    std::string out;
    out.reserve(text.size() + section.size() + entry.size() + 8);
    if (lastLineOfSection) {
        const Line& anchor = *lastLineOfSection;
        if (anchor.HasLineBreak()) {
            out.append(text.substr(0, anchor.next));
            AppendLine(out, entry, lineBreak, text.substr(anchor.next));
            out.append(text.substr(anchor.next));
        } else {  // the last line of the text
            // The anchor is the text's last line and has no break, so one is added first. For
            // example, "[s]" with key Speed=1 becomes "[s]\r\nSpeed=1\r\n".
            out.append(text).append(lineBreak);
            AppendLine(out, entry, lineBreak, {});
        }
        return out;
    }
    // No section matched, so the text is kept whole and the new section goes at its end.
    out.append(text);
    if (EndsInsideALine(text)) out.append(lineBreak);
    std::string header;
    header.append("[").append(section).append("]");
    AppendLine(out, header, lineBreak, {});
    AppendLine(out, entry, lineBreak, {});
    return out;
}

}  // namespace nuvo::ini
