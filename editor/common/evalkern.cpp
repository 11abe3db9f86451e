/*
 * Evaluates a text of statements by recursive descent, computing values during the parse instead
 * of building a tree. Next turns characters into one lookahead token; a parse function finds its
 * first token in s.tok and leaves there the first one it did not consume. Precedence is the call
 * chain from Statement through Conditional and the binary levels down to Primary. Names resolve to
 * cells of the sorted global table, where results outlive the parse. An error sets the parser's
 * failed flag, which stops the loops and makes evaluateExpression return 1.
 */
#include "editor/common/evalkern.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

EvalVariable variable[kMaxEvalVariables];
int32_t nVariables = 0;
EvalErrorRecord errorRecord{};

namespace
{

// Limits the summed lengths of names still in progress: sin(cos(x)) reaches 3 + 3 + 1 = 7 at x. A
// pending name has at least one character, so this also bounds how deep calls and assignments
// nest.
constexpr int kMaxNameChars = 1000;
// Counted over all calls still open, not per call.
constexpr int kMaxArgs = 200;
constexpr int kMaxNesting = 128;

enum Tok
{
    kEof,
    kName,
    kNumber,
    kOp, // operators and punctuation, spelled in `op`
    kBad // a character that starts no token
};

struct Token
{
    Tok kind = kEof;
    std::string op;   // operator text, or the name
    double value = 0; // a number's value
    char bad = 0;
    int32_t line = 1, column = 1;
};

// The whole scan state in one copyable value, so that a copy can read ahead while the original
// stays put.
struct Parser
{
    const char* p = nullptr;
    // Position of p, which is already past the lookahead token; the token's own start is in
    // tok.line and tok.column.
    int32_t line = 1, column = 1;
    Token tok;
    bool failed = false;
    int depth = 0;
    int nameChars = 0; // names pending, as the character stack would hold them
    int args = 0;      // arguments pending
    // Cell handed out when a name cannot be added to the table, so that the caller can still read
    // and write through the pointer.
    double scratch = 0;
};

// Lets diagnoseError and checkZero, which take no parser, reach the running one; null when no
// evaluation is in progress.
Parser* gParser = nullptr;

// Moves over up to n characters, stopping at the terminating zero, and keeps line and column in
// step. A tab goes to the next stop of eight columns: from column 3, (2 / 8 + 1) * 8 + 1 = 9.
void Advance(Parser& s, int n)
{
    for (int i = 0; i < n && *s.p; ++i, ++s.p)
    {
        const char c = *s.p;
        if (c == '\n')
        {
            ++s.line;
            s.column = 1;
        }
        else if (c == '\t')
            s.column = ((s.column - 1) / 8 + 1) * 8 + 1;
        else if (c != '\r' && c != '\f')
            ++s.column;
    }
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips white space and comments; false when a comment does not end.
bool SkipBlank(Parser& s)
{
    for (;;)
    {
        if (IsSpace(*s.p))
            Advance(s, 1);
        else if (s.p[0] == '/' && s.p[1] == '*')
        {
            const char* end = std::strstr(s.p + 2, "*/");
            if (!end)
                return false;
            Advance(s, int(end + 2 - s.p));
        }
        else if (s.p[0] == '/' && s.p[1] == '/')
        {
            const char* end = std::strchr(s.p + 2, '\n');
            if (!end)
                return false;
            Advance(s, int(end + 1 - s.p));
        }
        else
            return true;
    }
}

// Replaces s.tok with the next token. It reports nothing itself: unreadable input becomes a kBad
// token, and the parse function that cannot use it calls Unexpected. This is what allows scanning
// ahead on a copy without recording an error.
void Next(Parser& s)
{
    Token t;
    const bool closed = SkipBlank(s);
    t.line = s.line;
    t.column = s.column;
    const char c = *s.p;
    if (!closed)
    {
        t.kind = kBad;
        t.bad = '/';
    }
    else if (c == 0)
        t.kind = kEof;
    else if (IsLetter(c))
    {
        const char* b = s.p;
        while (IsLetter(*s.p) || IsDigit(*s.p))
            Advance(s, 1);
        t.kind = kName;
        // p has moved to the first character after the name, so [b, p) is the name.
        t.op.assign(b, s.p);
    }
    else if (IsDigit(c) || (c == '.' && IsDigit(s.p[1])))
    {
        double whole = 0, fraction = 0;
        while (IsDigit(*s.p))
        {
            whole = whole * 10 + (*s.p - '0');
            Advance(s, 1);
        }
        if (*s.p == '.')
        {
            Advance(s, 1);
            const char* b = s.p;
            while (IsDigit(*s.p))
                Advance(s, 1);
            // Works from the last digit back to the first: for ".25", (5 + 0) / 10 = 0.5, then (2
            // + 0.5) / 10 = 0.25. With no digits after the point, as in "3.", the fraction stays
            // 0.
            for (const char* q = s.p; q > b; --q)
                fraction = (q[-1] - '0' + fraction) / 10;
        }
        double value = whole + fraction;
        if (*s.p == 'e' || *s.p == 'E')
        {
            Advance(s, 1);
            bool negative = false;
            if (*s.p == '+' || *s.p == '-')
            {
                negative = *s.p == '-';
                Advance(s, 1);
            }
            // The token is then bad at the character found instead of a digit: "2ex" complains
            // about 'x', while "2e" at the end of the text leaves bad at 0, which Unexpected words
            // as eof.
            if (!IsDigit(*s.p))
            {
                t.kind = kBad; // an exponent without digits
                t.bad = *s.p;
                t.line = s.line;
                t.column = s.column;
                s.tok = t;
                return;
            }
            long e = 0;
            while (IsDigit(*s.p))
            {
                e = e * 10 + (*s.p - '0');
                Advance(s, 1);
            }
            value *= std::pow(10.0, negative ? -double(e) : double(e));
        }
        t.kind = kNumber;
        t.value = value;
    }
    else
    {
        static const char* const kTwo[] = {"+=", "-=", "*=", "/=", "||", "&&", "==", "!=", "<=", ">=", "**"};
        // Pairs are tried before single characters; otherwise "<=" would scan as '<' and '=', and
        // "**" as two multiplications.
        for (const char* two : kTwo)
            if (s.p[0] == two[0] && s.p[1] == two[1])
            {
                t.kind = kOp;
                t.op = two;
                Advance(s, 2);
                s.tok = t;
                return;
            }
        // c is not zero here, which matters because strchr would also find the string's
        // terminator. A lone '|' or '&' is not in the set and becomes a bad token.
        if (std::strchr("=?:<>+-*/!(),;", c))
        {
            t.kind = kOp;
            t.op = std::string(1, c);
            Advance(s, 1);
        }
        else
        {
            t.kind = kBad;
            t.bad = c;
        }
    }
    s.tok = t;
}

bool Is(const Parser& s, const char* op)
{
    return s.tok.kind == kOp && s.tok.op == op;
}

// Words the error for the token that does not fit. A name is quoted by its first letter only, so
// "2 abc" gives "Unexpected 'a'"; characters outside printable ASCII, and the backslash, give
// "Unexpected input".
void Unexpected(Parser& s)
{
    char text[128];
    const Token& t = s.tok;
    if (t.kind == kEof || (t.kind == kBad && t.bad == 0))
        std::snprintf(text, sizeof text, "Unexpected eof");
    else if (t.kind == kNumber)
        std::snprintf(text, sizeof text, "Unexpected digit");
    else if (t.kind == kOp && t.op.size() == 2)
        std::snprintf(text, sizeof text, "Unexpected \"%s\"", t.op.c_str());
    else if (t.kind == kOp && t.op != ";")
        std::snprintf(text, sizeof text, "Unexpected '%s'", t.op.c_str());
    else
    {
        const char c = t.kind == kName ? t.op[0] : t.kind == kOp ? t.op[0] : t.bad;
        if (c > ' ' && c < 127 && c != '\\')
            std::snprintf(text, sizeof text, "Unexpected '%c'", c);
        else
            std::snprintf(text, sizeof text, "Unexpected input");
    }
    // diagnoseError records the parser's position, which is past the token by now, so it is set
    // back to where the token starts.
    s.line = t.line;
    s.column = t.column;
    diagnoseError(text);
}

void Missing(Parser& s, const char* what)
{
    char text[64];
    std::snprintf(text, sizeof text, "Missing %s", what);
    s.line = s.tok.line;
    s.column = s.tok.column;
    diagnoseError(text);
}

// Finds the value cell of a name, adding the name with value 0 when it is new, even if it is only
// being read. The pointer holds only until the next insertion, which may shift the cells.
double* LocateVariable(Parser& s, const std::string& name)
{
    int lo = 0, hi = nVariables;
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        const int c = std::strcmp(variable[mid].name, name.c_str());
        if (c == 0)
            return &variable[mid].value;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The search ended without a match, and lo is the index at which the name keeps the table in
    // strcmp order.
    if (nVariables >= kMaxEvalVariables)
    {
        diagnoseError("Symbol Table Full");
        return &s.scratch;
    }
    char* copy = static_cast<char*>(std::malloc(name.size() + 1));
    if (!copy)
    {
        diagnoseError("Symbol Table Full");
        return &s.scratch;
    }
    std::memcpy(copy, name.c_str(), name.size() + 1);
    // Opens a gap at lo by moving the later entries up one; the full-table check above guarantees
    // room for the last of them.
    std::memmove(&variable[lo + 1], &variable[lo], size_t(nVariables - lo) * sizeof(EvalVariable));
    variable[lo] = EvalVariable{copy, 0.0};
    ++nVariables;
    return &variable[lo].value;
}

// Exactly one of the two pointers is set, the one that matches arity.
struct Function
{
    const char* name;
    int arity;
    double (*one)(double);
    double (*two)(double, double);
};

// Wrappers with plain double signatures give the table one unambiguous address each, as the std
// names are overloaded.
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Cos(double x) { return std::cos(x); }
double Cosh(double x) { return std::cosh(x); }
double Exp(double x) { return std::exp(x); }
double Fabs(double x) { return std::fabs(x); }
double Fmod(double x, double y) { return std::fmod(x, y); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Sin(double x) { return std::sin(x); }
double Sinh(double x) { return std::sinh(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }
double Tanh(double x) { return std::tanh(x); }

// Sorted by name.
const Function kFunctions[] = {
    {"acos", 1, Acos, nullptr},   {"asin", 1, Asin, nullptr}, {"atan", 1, Atan, nullptr},
    {"atan2", 2, nullptr, Atan2}, {"cos", 1, Cos, nullptr},   {"cosh", 1, Cosh, nullptr},
    {"exp", 1, Exp, nullptr},     {"fabs", 1, Fabs, nullptr}, {"fmod", 2, nullptr, Fmod},
    {"log", 1, Log, nullptr},     {"log10", 1, Log10, nullptr}, {"sin", 1, Sin, nullptr},
    {"sinh", 1, Sinh, nullptr},   {"sqrt", 1, Sqrt, nullptr}, {"tan", 1, Tan, nullptr},
    {"tanh", 1, Tanh, nullptr},
};

// Binary search, so a new entry in kFunctions must go in at its strcmp place or lookups can miss
// it. The argument count is checked before the call because args holds only count valid values.
double CallFunction(const std::string& name, const double* args, int count)
{
    int lo = 0, hi = int(sizeof kFunctions / sizeof kFunctions[0]);
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        const int c = std::strcmp(kFunctions[mid].name, name.c_str());
        if (c == 0)
        {
            const Function& f = kFunctions[mid];
            if (count != f.arity)
            {
                diagnoseError("Wrong Number of Arguments");
                return 0;
            }
            return f.one ? f.one(args[0]) : f.two(args[0], args[1]);
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    diagnoseError("Unknown Function");
    return 0;
}

double Statement(Parser& s);
double Unary(Parser& s);

// Reserves a name's length while its call, lookup or assignment is in progress; the caller gives
// it back when done. After an error nothing is given back, as the parse ends there.
bool PushName(Parser& s, const std::string& name)
{
    if (s.nameChars + int(name.size()) > kMaxNameChars)
    {
        diagnoseError("Character Stack Overflow");
        return false;
    }
    s.nameChars += int(name.size());
    return true;
}

// Parses a number, variable, call, parenthesised statement or '!'. After a failure it returns 0
// without consuming anything, which lets the levels above unwind.
double Primary(Parser& s)
{
    if (s.failed)
        return 0;
    if (s.tok.kind == kNumber)
    {
        const double v = s.tok.value;
        Next(s);
        return v;
    }
    if (s.tok.kind == kName)
    {
        // Copied before Next, which overwrites s.tok.
        const std::string name = s.tok.op;
        Next(s);
        if (!PushName(s, name))
            return 0;
        double v = 0;
        if (Is(s, "("))
        {
            Next(s);
            double args[kMaxArgs];
            int count = 0;
            // An empty list is let through with count 0, and CallFunction then rejects it by
            // arity.
            if (!Is(s, ")"))
                for (;;)
                {
                    const double a = Statement(s);
                    if (s.failed)
                        return 0;
                    // s.args includes this call's own arguments, so count never exceeds it and the
                    // write to args below stays inside the array.
                    if (s.args >= kMaxArgs)
                    {
                        diagnoseError("Argument Stack Full");
                        return 0;
                    }
                    ++s.args;
                    args[count++] = a;
                    if (!Is(s, ","))
                        break;
                    Next(s);
                }
            if (!Is(s, ")"))
            {
                if (s.tok.kind == kEof)
                    Missing(s, "')'");
                else
                    Unexpected(s);
                return 0;
            }
            Next(s);
            s.args -= count;
            v = CallFunction(name, args, count);
        }
        else
            v = *LocateVariable(s, name);
        s.nameChars -= int(name.size());
        return v;
    }
    if (Is(s, "("))
    {
        // Up to 128 open parentheses pass. One more ends the parse with a message on stderr, and
        // this branch leaves errorRecord as it was.
        if (++s.depth > kMaxNesting)
        {
            std::fprintf(stderr, "\nParser stack overflow, line %d, column %d\n", int(s.tok.line),
                         int(s.tok.column));
            s.failed = true;
            return 0;
        }
        Next(s);
        const double v = Statement(s);
        if (s.failed)
            return 0;
        if (!Is(s, ")"))
        {
            if (s.tok.kind == kEof)
                Missing(s, "')'");
            else
                Unexpected(s);
            return 0;
        }
        --s.depth;
        Next(s);
        return v;
    }
    if (Is(s, "!"))
    {
        Next(s);
        // Takes a primary, not a unary: !a == b compares !a with b, and !-1 is refused where !(-1)
        // gives 0.
        const double v = Primary(s);
        return v == 0 ? 1.0 : 0.0;
    }
    Unexpected(s);
    return 0;
}

double Factor(Parser& s)
{
    const double base = Primary(s);
    if (s.failed || !Is(s, "**"))
        return base;
    Next(s);
    // The exponent goes back through Unary, which admits a sign and groups to the right: 2**-1 is
    // 0.5, and 2**3**2 is 2**9 = 512.
    const double exponent = Unary(s);
    return std::pow(base, exponent);
}

// Signs sit above the power level, so -2**2 is -(2**2) = -4.
double Unary(Parser& s)
{
    if (Is(s, "-"))
    {
        Next(s);
        return -Unary(s);
    }
    if (Is(s, "+"))
    {
        Next(s);
        return Unary(s);
    }
    return Factor(s);
}

double Multiplicative(Parser& s)
{
    double v = Unary(s);
    while (!s.failed && (Is(s, "*") || Is(s, "/")))
    {
        const bool divide = s.tok.op == "/";
        Next(s);
        const double r = Unary(s);
        // On a zero divisor checkZero marks the parse failed and returns 1, so the division still
        // has a usable operand and the loop then ends. Grouping is to the left: 8/4/2 is 1.
        v = divide ? v / checkZero(r) : v * r;
    }
    return v;
}

double Additive(Parser& s)
{
    double v = Multiplicative(s);
    while (!s.failed && (Is(s, "+") || Is(s, "-")))
    {
        const bool add = s.tok.op == "+";
        Next(s);
        const double r = Multiplicative(s);
        v = add ? v + r : v - r;
    }
    return v;
}

// Comparisons yield 1 or 0 and chain on that result: 3 > 2 > 1 becomes 1 > 1, which is 0.
double Relational(Parser& s)
{
    double v = Additive(s);
    while (!s.failed && (Is(s, "<") || Is(s, "<=") || Is(s, ">") || Is(s, ">=")))
    {
        // Copied, since the operator in s.tok is gone after Next.
        const std::string op = s.tok.op;
        Next(s);
        const double r = Additive(s);
        v = op == "<" ? v < r : op == "<=" ? v <= r : op == ">" ? v > r : v >= r;
    }
    return v;
}

double Equality(Parser& s)
{
    double v = Relational(s);
    while (!s.failed && (Is(s, "==") || Is(s, "!=")))
    {
        const bool equal = s.tok.op == "==";
        Next(s);
        const double r = Relational(s);
        v = equal ? v == r : v != r;
    }
    return v;
}

// The right side is evaluated whatever the left one gave, because evaluating is also what moves
// past its text. Assignments and errors on the right therefore take effect even when the left is
// 0.
double And(Parser& s)
{
    double v = Equality(s);
    while (!s.failed && Is(s, "&&"))
    {
        Next(s);
        const double r = Equality(s);
        v = (v != 0 && r != 0) ? 1.0 : 0.0;
    }
    return v;
}

// Like And, without short-circuiting. And binds tighter: 1 || 0 && 0 is 1.
double Or(Parser& s)
{
    double v = And(s);
    while (!s.failed && Is(s, "||"))
    {
        Next(s);
        const double r = And(s);
        v = (v != 0 || r != 0) ? 1.0 : 0.0;
    }
    return v;
}

// Both branches are evaluated and the condition only picks the value returned, so 0 ? x = 1 : 2
// returns 2 and also sets x to 1. The last branch is a Conditional, which makes chains group to
// the right.
double Conditional(Parser& s)
{
    const double c = Or(s);
    if (s.failed || !Is(s, "?"))
        return c;
    Next(s);
    const double a = Statement(s);
    if (s.failed)
        return 0;
    if (!Is(s, ":"))
    {
        Missing(s, "':'");
        return 0;
    }
    Next(s);
    const double b = Conditional(s);
    return c != 0 ? a : b;
}

// A name followed by an assignment operator (the parse looks one token past the name).
bool AtAssignment(Parser& s, std::string* op)
{
    if (s.tok.kind != kName)
        return false;
    // Next on the copy leaves s at the name, so a plain use of the variable can still be parsed by
    // Conditional. "==" scans as a single token and is not mistaken for '='.
    Parser probe = s;
    Next(probe);
    if (probe.tok.kind == kOp &&
        (probe.tok.op == "=" || probe.tok.op == "+=" || probe.tok.op == "-=" || probe.tok.op == "*=" ||
         probe.tok.op == "/="))
    {
        *op = probe.tok.op;
        return true;
    }
    return false;
}

// Parses an assignment or a conditional expression. The right side is a Statement again, so a = b
// = 3 sets both to 3, and an assignment can also stand inside parentheses or as an argument.
double Statement(Parser& s)
{
    std::string op;
    if (!s.failed && AtAssignment(s, &op))
    {
        const std::string name = s.tok.op;
        Next(s); // the name
        Next(s); // the operator
        if (!PushName(s, name))
            return 0;
        const double r = Statement(s);
        s.nameChars -= int(name.size());
        if (s.failed)
            return 0; // a failed right-hand side is not assigned
        // Looked up only after the right side is evaluated: that may add variables and shift the
        // table, which would leave an earlier pointer on another name's cell. A new name starts at
        // 0, so n += 2 makes it 2.
        double* cell = LocateVariable(s, name);
        if (op == "=")
            *cell = r;
        else if (op == "+=")
            *cell += r;
        else if (op == "-=")
            *cell -= r;
        else if (op == "*=")
            *cell *= r;
        else
            *cell /= r;
        return *cell;
    }
    return Conditional(s);
}

// Lets evaluateExpression step over empty statements: an empty text or ";;" is accepted.
bool StartsStatement(const Parser& s)
{
    return s.tok.kind == kName || s.tok.kind == kNumber || Is(s, "(") || Is(s, "!") || Is(s, "-") ||
           Is(s, "+");
}

} // namespace

// Overwrites the record, cutting the message to fit. With no evaluation running only the message
// changes, and line and column keep their earlier values.
void diagnoseError(const char* message)
{
    std::snprintf(errorRecord.message, sizeof errorRecord.message, "%s", message);
    if (gParser)
    {
        gParser->failed = true;
        errorRecord.line = gParser->line;
        errorRecord.column = gParser->column;
    }
}

// Returns a divisor that can be used at once: d itself, or 1 after recording the error.
double checkZero(double d)
{
    if (d != 0)
        return d;
    diagnoseError("Divide by Zero");
    return 1;
}

int evaluateExpression(const char* text)
{
    Parser s;
    // A null text counts as empty and is accepted.
    s.p = text ? text : "";
    Parser* outer = gParser;
    gParser = &s;
    // Loads the first lookahead token, which StartsStatement and the parse functions expect to
    // find.
    Next(s);
    for (;;)
    {
        if (StartsStatement(s))
            Statement(s);
        if (s.failed)
            break;
        // A comma separates statements here just as a semicolon does; inside a call's parentheses
        // it separates arguments instead.
        if (Is(s, ";") || Is(s, ","))
        {
            Next(s);
            continue;
        }
        if (s.tok.kind != kEof)
            Unexpected(s);
        break;
    }
    // s is local, so gParser must stop pointing at it before the return.
    gParser = outer;
    return s.failed ? 1 : 0;
}
