/*
 * Parses one line of JSON into a map from field names to typed values. Parse walks the object with
 * a Reader, a cursor that moves forward over the text, and gives each value to ParseValue. That
 * first tries the shapes a recording uses on a copy of the cursor; if they do not fit, it goes
 * back and skips the value as general JSON, keeping only the reason. So an unfamiliar value does
 * not fail the line, but broken syntax does. The accessors then look a field up by name and kind,
 * and treat one of another kind as absent.
 */
#include "recording/recording_line.h"

#include "driver/keldax_digits.h"

#include <algorithm>

namespace keldax::recording {

namespace {

// A cursor over one line with the JSON pieces a recording uses.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void SkipSpace()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'))
            ++at_;
    }
    bool AtEnd() const { return at_ >= text_.size(); }
    // The '\0' at the end matches no character the parser looks for, so callers can test Peek
    // without asking AtEnd first.
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
    // Moves past blanks even when it returns false. The character itself is consumed only on a
    // match.
    bool Take(char c)
    {
        SkipSpace();
        if (Peek() != c)
            return false;
        ++at_;
        return true;
    }

    bool Integer(std::int64_t &value, std::string &error)
    {
        SkipSpace();
        const bool negative = Peek() == '-';
        if (negative)
            ++at_;
        const std::size_t from = at_;
        if (!Digits())
            return Fail(error, "a number was expected");
        const std::string_view digits = text_.substr(from, at_ - from);
        // A lone 0 is fine, 007 is not.
        if (digits.size() > 1 && digits[0] == '0')
            return Fail(error, "a number has a leading zero");
        // Up to 2^63, the magnitude of the lowest, which only a negative
        // number may have.
        constexpr std::uint64_t limit = std::uint64_t(INT64_MAX) + 1;
        // No result from ReadDigits is turned into limit + 1, which still fits 64 unsigned bits
        // and fails the next test.
        const std::uint64_t magnitude = keldax::ReadDigits(digits, 10, limit).value_or(limit + 1);
        if (magnitude > limit)
            return Fail(error, "a number is out of range");
        // Refuses 1.5 and also 1e3, whole though it is. ParseValue then holds such a number as
        // Other with this reason.
        if (Peek() == '.' || Peek() == 'e' || Peek() == 'E')
            return Fail(error, "a number is not an integer");
        if (!negative && magnitude == limit)
            return Fail(error, "a number is out of range");
        // Negating while unsigned avoids signed overflow at the lowest value: for
        // -9223372036854775808 the magnitude is 2^63, 0 - 2^63 wraps to 2^63 again, and the cast
        // gives INT64_MIN.
        value = negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
        return true;
    }

    // true and false (the header's "simulated"), read as 1 and 0.
    bool Boolean(std::int64_t &value, std::string &error)
    {
        // Does not look at what follows the word. In truex the x is left over, and the caller
        // fails when it finds neither a comma nor a closing bracket.
        for (const std::string_view word : {std::string_view("false"), std::string_view("true")}) {
            if (text_.substr(at_, word.size()) == word) {
                at_ += word.size();
                value = word == "true";
                return true;
            }
        }
        return Fail(error, "true or false was expected");
    }

    bool Text(std::string &value, std::string &error)
    {
        if (!Take('"'))
            return Fail(error, "a string was expected");
        value.clear();
        for (;;) {
            if (AtEnd())
                return Fail(error, "a string is not closed");
            // Unsigned, because where char is signed a byte from 0x80 up would be negative and
            // pass for a control byte below.
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"')
                return true;
            if (c < 0x20 || c >= 0x7F)
                return Fail(error, "a string holds a raw control or non-ASCII byte");
            if (c != '\\') {
                value += char(c);
                continue;
            }
            if (AtEnd())
                return Fail(error, "a string is not closed");
            const char escape = text_[at_++];
            switch (escape) {
            case '"': value += '"'; break;
            case '\\': value += '\\'; break;
            case '/': value += '/'; break;
            case 'b': value += '\b'; break;
            case 'f': value += '\f'; break;
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            case 'u': {
                // Near the end of the line substr returns fewer than four characters, hence the
                // size check before the digits are read.
                const std::string_view hex = text_.substr(at_, 4);
                const std::optional<std::uint64_t> code =
                    hex.size() == 4 ? keldax::ReadDigits(hex, 16, 0xFF) : std::nullopt;
                if (!code)
                    return Fail(error, "a \\u escape needs four hex digits");
                if (*code > 0xFF)
                    return Fail(error, "a string holds a character beyond Latin-1");
                at_ += hex.size();
                value += char(*code);
                break;
            }
            default:
                return Fail(error, "a string has an unknown escape");
            }
        }
    }

    // Any JSON value, read past without keeping it.
    bool Skip(std::string &error, int depth = 0)
    {
        constexpr int MaxDepth = 64;  // deep enough for any record, shallow enough for the stack
        SkipSpace();
        // Each level is one more recursive call, so the limit bounds the stack that a line of many
        // brackets can use. The outermost value is at depth 0; one at depth 64 is still read, one
        // at 65 refused.
        if (depth > MaxDepth)
            return Fail(error, "values nest too deep");
        const char c = Peek();
        if (c == '"')
            return SkipText(error);
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++at_;
            // Empty brackets have to be taken here, as the loop below expects at least one
            // element. That is also why [1,] fails: after the comma a value is due.
            if (Take(close))
                return true;
            do {
                // SkipText sets the error when it fails, so an empty one means the colon was
                // missing. This relies on callers passing the error in empty.
                if (c == '{' && (!SkipText(error) || !Take(':')))
                    return error.empty() ? Fail(error, "a ':' is missing in an object") : false;
                if (!Skip(error, depth + 1))
                    return false;
            } while (Take(','));
            return Take(close) ? true : Fail(error, c == '{' ? "an object is not closed" : "an array is not closed");
        }
        for (const std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
            if (text_.substr(at_, word.size()) == word) {
                at_ += word.size();
                return true;
            }
        }
        return SkipNumber(error);
    }

private:
    bool Digits()
    {
        const std::size_t from = at_;
        while (Peek() >= '0' && Peek() <= '9')
            ++at_;
        return at_ > from;
    }

    bool SkipNumber(std::string &error)
    {
        if (Peek() == '-')
            ++at_;
        if (!Digits())
            return Fail(error, "a value was expected");
        if (Peek() == '.') {
            ++at_;
            if (!Digits())
                return Fail(error, "a number has no digits after its point");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-')
                ++at_;
            if (!Digits())
                return Fail(error, "a number has no digits in its exponent");
        }
        return true;
    }

    // A string of any characters, escapes checked.
    bool SkipText(std::string &error)
    {
        // Unlike Text, this lets bytes from 0x80 up through, so a value with raw UTF-8 in it can
        // still be skipped.
        SkipSpace();
        if (Peek() != '"')
            return Fail(error, "a string was expected");
        ++at_;
        for (;;) {
            if (AtEnd())
                return Fail(error, "a string is not closed");
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return Fail(error, "a string holds a raw control byte");
            // The character after a backslash is stepped over unseen, so that \" does not end the
            // string.
            if (c == '\\') {
                if (AtEnd())
                    return Fail(error, "a string is not closed");
                ++at_;  // a \u escape's digits are plain characters to skip
            }
        }
    }

    static bool Fail(std::string &error, const char *why)
    {
        error = why;
        return false;
    }

    std::string_view text_;
    // Never passes text_.size(): it moves only over characters that are there. The substr calls
    // need this, as they throw beyond the end.
    std::size_t at_ = 0;
};

// On failure the field may be half filled and the cursor stands somewhere inside the value, so the
// caller must discard both. A null or an object ends up in Integer and fails there.
bool ParseKnownShape(Reader &in, JSONField &field, std::string &error)
{
    in.SkipSpace();
    if (in.Peek() == '"') {
        field.kind = JSONField::Kind::Text;
        return in.Text(field.text, error);
    }
    if (in.Peek() == 't' || in.Peek() == 'f') {
        field.kind = JSONField::Kind::Integer;
        return in.Boolean(field.integer, error);
    }
    if (in.Peek() != '[') {
        field.kind = JSONField::Kind::Integer;
        return in.Integer(field.integer, error);
    }
    in.Take('[');
    in.SkipSpace();
    // The first element decides the kind; an empty array is one of numbers.
    field.kind = in.Peek() == '"' ? JSONField::Kind::TextArray : JSONField::Kind::IntegerArray;
    if (in.Take(']'))
        return true;
    do {
        // The other elements must match the first: [1,"a"] fails here and is held as Other.
        if (field.kind == JSONField::Kind::TextArray) {
            std::string text;
            if (!in.Text(text, error))
                return false;
            field.texts.push_back(std::move(text));
        } else {
            std::int64_t value = 0;
            if (!in.Integer(value, error))
                return false;
            field.integers.push_back(value);
        }
    } while (in.Take(','));
    if (!in.Take(']')) {
        error = "an array is not closed";
        return false;
    }
    return true;
}

// A value of a shape the recorder writes, or else any JSON value as Other.
bool ParseValue(Reader &in, JSONField &field, std::string &error)
{
    // A Reader is just a view and a position, so the copy is cheap, and the original stays at the
    // start of the value for Skip.
    Reader shaped = in;
    std::string why;
    if (ParseKnownShape(shaped, field, why)) {
        in = shaped;
        return true;
    }
    // Drops what the failed attempt left behind, such as the first elements of a mixed array.
    field = JSONField{};
    field.kind = JSONField::Kind::Other;
    field.text = why;  // what a reader that needs the field is told
    return in.Skip(error);
}

}  // namespace

bool RecordingLine::Parse(std::string_view line, std::string &error)
{
    // One object can serve line after line, but pointers from the accessors are dead after the
    // next Parse. If Parse fails, the map holds just the fields read before the error.
    fields_.clear();
    Reader in(line);
    if (!in.Take('{')) {
        error = "not a JSON object";
        return false;
    }
    if (!in.Take('}')) {
        do {
            std::string name;
            // Names get the strict reading with no fallback: a raw non-ASCII byte in a name fails
            // the whole line, while in a value it makes that value Other.
            if (!in.Text(name, error))
                return false;
            if (!in.Take(':')) {
                error = "a ':' is missing after \"" + name + "\"";
                return false;
            }
            JSONField field;
            if (!ParseValue(in, field, error))
                return false;
            if (!fields_.emplace(name, std::move(field)).second) {
                error = "\"" + name + "\" appears twice";
                return false;
            }
        } while (in.Take(','));
        if (!in.Take('}')) {
            error = "the object is not closed";
            return false;
        }
    }
    in.SkipSpace();
    if (!in.AtEnd()) {
        error = "text follows the object";
        return false;
    }
    return true;
}

// The pointer leads into the map and holds until the next Parse. The map's std::less<> allows the
// lookup by string_view without building a string.
const JSONField *RecordingLine::Find(std::string_view name, JSONField::Kind kind) const
{
    const auto found = fields_.find(name);
    return found != fields_.end() && found->second.kind == kind ? &found->second : nullptr;
}

std::optional<std::int64_t> RecordingLine::Integer(std::string_view name) const
{
    const JSONField *field = Find(name, JSONField::Kind::Integer);
    return field ? std::optional(field->integer) : std::nullopt;
}

const std::string *RecordingLine::Text(std::string_view name) const
{
    const JSONField *field = Find(name, JSONField::Kind::Text);
    return field ? &field->text : nullptr;
}

const std::vector<std::int64_t> *RecordingLine::Integers(std::string_view name) const
{
    const JSONField *field = Find(name, JSONField::Kind::IntegerArray);
    return field ? &field->integers : nullptr;
}

const std::string *RecordingLine::OtherShape(std::string_view name) const
{
    const JSONField *field = Find(name, JSONField::Kind::Other);
    return field ? &field->text : nullptr;
}

const std::vector<std::string> *RecordingLine::Texts(std::string_view name) const
{
    const JSONField *field = Find(name, JSONField::Kind::TextArray);
    return field ? &field->texts : nullptr;
}

}  // namespace keldax::recording
