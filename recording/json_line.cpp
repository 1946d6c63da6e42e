/*
 * Builds one JSON object as text, character by character. The constructor opens the brace, the Add
 * methods each write a name through Name and then the value, and Finish closes the object. The
 * storage class decides where characters go and what happens when they run out of room. Finish
 * appends its closing on each call and returns a view into the storage, so call it once, after the
 * last field, and keep the builder alive while the view is used.
 */
#include "recording/json_line.h"

namespace keldax::recording {

namespace {

// A byte as it stands inside a JSON string: printable ASCII as itself
// (quote and backslash escaped), anything else as \u00XX. Writes at most 6
// characters to `out`; returns how many.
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

}  // namespace

void FixedLine::Put(char c)
{
    // Characters past Capacity are dropped, which keeps length_ within the bound End subtracts
    // from.
    if (length_ < Capacity)
        buffer_[length_++] = c;
}

std::string_view FixedLine::End(std::string_view closing)
{
    // The closing always fits: the content is cut if need be.
    if (length_ > Capacity - closing.size())
        length_ = Capacity - closing.size();
    for (const char c : closing)
        buffer_[length_++] = c;
    return {buffer_, length_};
}

std::string_view GrowingLine::End(std::string_view closing)
{
    text_ += closing;
    return text_;
}

template <typename Storage>
BasicJSONLine<Storage>::BasicJSONLine()
{
    storage_.Put('{');
}

template <typename Storage>
void BasicJSONLine<Storage>::Put(std::string_view text)
{
    for (const char c : text)
        storage_.Put(c);
}

template <typename Storage>
void BasicJSONLine<Storage>::PutNumber(std::int64_t value)
{
    // At most 19 digits land here, least significant first; the sign goes straight to storage.
    char digits[24];
    int n = 0;
    // Negated digit by digit, so the most negative value needs no special case.
    const bool negative = value < 0;
    do {
        // Division truncates toward zero, so for -57 the remainders are -7 and -5, stored as '7'
        // and '5' and then read backwards after the '-'.
        const int digit = int(value % 10);
        digits[n++] = char('0' + (negative ? -digit : digit));
        value /= 10;
    } while (value != 0);
    if (negative)
        storage_.Put('-');
    while (n > 0)
        storage_.Put(digits[--n]);
}

template <typename Storage>
void BasicJSONLine<Storage>::PutText(std::string_view bytes)
{
    storage_.Put('"');
    for (const char byte : bytes) {
        char escaped[6];
        Put(std::string_view(escaped, std::size_t(EscapeByte(static_cast<unsigned char>(byte), escaped))));
    }
    storage_.Put('"');
}

template <typename Storage>
void BasicJSONLine<Storage>::Name(std::string_view name)
{
    if (!first_)
        storage_.Put(',');
    first_ = false;
    storage_.Put('"');
    // The name is not escaped, so it must hold no quote, backslash or control character.
    Put(name);
    Put("\":");
}

template <typename Storage>
void BasicJSONLine<Storage>::Add(std::string_view name, std::int64_t value)
{
    Name(name);
    PutNumber(value);
}

template <typename Storage>
void BasicJSONLine<Storage>::AddBoolean(std::string_view name, bool value)
{
    Name(name);
    Put(value ? "true" : "false");
}

template <typename Storage>
void BasicJSONLine<Storage>::AddBytesAsText(std::string_view name, const char *bytes, std::size_t length)
{
    Name(name);
    PutText(std::string_view(bytes, length));
}

template <typename Storage>
void BasicJSONLine<Storage>::AddTextArray(std::string_view name, const std::vector<std::string_view> &texts)
{
    Name(name);
    storage_.Put('[');
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            storage_.Put(',');
        PutText(texts[i]);
    }
    storage_.Put(']');
}

template <typename Storage>
void BasicJSONLine<Storage>::AddByteArray(std::string_view name, const std::uint8_t *bytes, std::size_t length)
{
    Name(name);
    storage_.Put('[');
    for (std::size_t i = 0; i < length; ++i) {
        if (i > 0)
            storage_.Put(',');
        PutNumber(bytes[i]);
    }
    storage_.Put(']');
}

template <typename Storage>
void BasicJSONLine<Storage>::AddJSON(std::string_view name, std::string_view json)
{
    Name(name);
    // Copied unchecked: a newline inside would split the record across lines.
    Put(json);
}

template <typename Storage>
std::string_view BasicJSONLine<Storage>::Finish()
{
    return storage_.End("}\n");
}

// The member templates are defined only in this source file, so another storage class needs its
// own instantiation here to link.
template class BasicJSONLine<FixedLine>;
template class BasicJSONLine<GrowingLine>;

}  // namespace keldax::recording
