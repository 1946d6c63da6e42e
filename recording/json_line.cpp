#include "recording/json_line.h"

namespace krec {

int EscapeByte(unsigned char byte, char *out)
{
    static constexpr char hex[] = "0123456789abcdef";
    if (byte == '"' || byte == '\\') {
        out[0] = '\\';
        out[1] = char(byte);
        return 2;
    }
    if (byte >= 0x20 && byte < 0x7F) {
        out[0] = char(byte);
        return 1;
    }
    const char escaped[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
    for (int i = 0; i < 6; ++i)
        out[i] = escaped[i];
    return 6;
}

JSONLine::JSONLine()
{
    Put('{');
}

void JSONLine::Put(char c)
{
    // Bounded by Capacity's sum; a longer line is cut rather than overrun.
    if (length_ < Capacity)
        buffer_[length_++] = c;
}

void JSONLine::Put(std::string_view text)
{
    for (char c : text)
        Put(c);
}

void JSONLine::PutNumber(std::int64_t value)
{
    char digits[24];
    int n = 0;
    // Negated digit by digit, so the most negative value needs no special case.
    const bool negative = value < 0;
    do {
        const int digit = int(value % 10);
        digits[n++] = char('0' + (negative ? -digit : digit));
        value /= 10;
    } while (value != 0);
    if (negative)
        Put('-');
    while (n > 0)
        Put(digits[--n]);
}

void JSONLine::Name(std::string_view name)
{
    if (!first_)
        Put(',');
    first_ = false;
    Put('"');
    Put(name);
    Put("\":");
}

void JSONLine::Add(std::string_view name, std::int64_t value)
{
    Name(name);
    PutNumber(value);
}

void JSONLine::AddBytesAsText(std::string_view name, const char *bytes, std::size_t length)
{
    Name(name);
    Put('"');
    for (std::size_t i = 0; i < length; ++i) {
        char escaped[6];
        Put(std::string_view(escaped, std::size_t(EscapeByte(static_cast<unsigned char>(bytes[i]), escaped))));
    }
    Put('"');
}

void JSONLine::AddByteArray(std::string_view name, const std::uint8_t *bytes, std::size_t length)
{
    Name(name);
    Put('[');
    for (std::size_t i = 0; i < length; ++i) {
        if (i > 0)
            Put(',');
        PutNumber(bytes[i]);
    }
    Put(']');
}

std::string_view JSONLine::Finish()
{
    // The closing brace and newline always fit: cut the content if need be.
    if (length_ > Capacity - 2)
        length_ = Capacity - 2;
    buffer_[length_++] = '}';
    buffer_[length_++] = '\n';
    return {buffer_, length_};
}

}  // namespace krec
