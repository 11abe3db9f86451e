// The custom snap expression language: numbers, precedence and grouping, assignments that stay in the
// sorted variable table, functions, and the errors that stop an evaluation.

#include "editor/common/evalkern.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

double Value(const char* name)
{
    for (int32_t i = 0; i < nVariables; ++i)
        if (std::strcmp(variable[i].name, name) == 0)
            return variable[i].value;
    return NAN;
}

// Evaluates "r = <expression>" and gives r.
double Eval(const std::string& expression)
{
    EXPECT_EQ(evaluateExpression(("r = " + expression).c_str()), 0) << expression << ": " << errorRecord.message;
    return Value("r");
}

} // namespace

TEST(Evaluator, NumbersOperatorsAndGrouping)
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"2**3**2", 512},  {"-2**2", -4},     {"8/2/2", 2},       {"1?2:3?4:5", 2},   {"0?2:0?4:5", 5},
        {"1e3", 1000},     {"1.5E-3", 0.0015}, {".5", 0.5},       {"5.", 5},          {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9}, {"7 - 2 - 1", 4}, {"3 < 4", 1},       {"3 >= 4", 0},      {"2 == 2 && 1 != 0", 1},
        {"0 || 0", 0},     {"!0", 1},         {"!2**2", 0},       {"fmod(7, 4)", 3},  {"atan2(1, 1) * 4", M_PI},
        {"sqrt (16)", 4},  {"fabs(-3)", 3},   {"log10(1000)", 3}, {"+4", 4},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Eval(c.text), c.value, 1e-12) << c.text;
}

TEST(Evaluator, AssignmentsStayInTheSortedTable)
{
    ASSERT_EQ(evaluateExpression("zz9 = 5; aa1 = zz9*2"), 0);
    EXPECT_EQ(Value("zz9"), 5);
    EXPECT_EQ(Value("aa1"), 10);
    for (int32_t i = 1; i < nVariables; ++i)
        EXPECT_LT(std::strcmp(variable[i - 1].name, variable[i].name), 0);
    ASSERT_EQ(evaluateExpression("yy = zq"), 0); // zq is made with 0
    EXPECT_EQ(Value("zq"), 0);
    ASSERT_EQ(evaluateExpression("aa1 += 1, aa1 *= 3"), 0);
    EXPECT_EQ(Value("aa1"), 33);
    ASSERT_EQ(evaluateExpression("p = q = 3"), 0);
    EXPECT_EQ(Value("p"), 3);
    EXPECT_EQ(Value("q"), 3);
    EXPECT_EQ(evaluateExpression(""), 0);
    EXPECT_EQ(evaluateExpression(";"), 0);
    EXPECT_EQ(evaluateExpression("a;;b"), 0);
    EXPECT_EQ(evaluateExpression("x = 5;\n(x+1)/2;"), 0);
    EXPECT_EQ(evaluateExpression("/* note */ 1 // end\n"), 0);
    ASSERT_EQ(evaluateExpression("aa1 /= 0"), 0);
    EXPECT_TRUE(std::isinf(Value("aa1")));
}

TEST(Evaluator, ErrorsStopTheEvaluation)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"a\nb", "Unexpected 'b'"},
        {"(1", "Missing ')'"},
        {"1 ? 2", "Missing ':'"},
        {"1 +", "Unexpected eof"},
        {"1 2", "Unexpected digit"},
        {"f(1,)", "Unexpected ')'"},
        {"3 % 2", "Unexpected '%'"},
        {"1e", "Unexpected eof"},
        {"!-1", "Unexpected '-'"},
        {".e5", "Unexpected '.'"},
        {"atan2(1)", "Wrong Number of Arguments"},
        {"foo(1)", "Unknown Function"},
        {"a // no line feed", nullptr},
        {"/* a /* b */ c */ 1", nullptr},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(evaluateExpression(c.text), 1) << c.text;
        if (c.message)
        {
            EXPECT_STREQ(errorRecord.message, c.message) << c.text;
        }
    }
    // A division by zero fails before the assignment around it.
    ASSERT_EQ(evaluateExpression("dz = 7"), 0);
    EXPECT_EQ(evaluateExpression("dz = 1/0"), 1);
    EXPECT_STREQ(errorRecord.message, "Divide by Zero");
    EXPECT_EQ(Value("dz"), 7);
    // 129 nested parentheses overflow the parser's stack.
    EXPECT_EQ(evaluateExpression((std::string(129, '(') + "1" + std::string(129, ')')).c_str()), 1);
    EXPECT_EQ(evaluateExpression((std::string(100, '(') + "1" + std::string(100, ')')).c_str()), 0);
}

TEST(Evaluator, ErrorMessagesCarryTheOffendingTokensPlace)
{
    // Line and column (from 1) of the first character of the offending token; a tab moves to the next
    // tab stop (1, 9, 17, ...), a line feed to column 1 of the next line.
    struct Case
    {
        const char* text;
        const char* message;
        int32_t line, column;
    };
    const Case cases[] = {
        {"a\nb", "Unexpected 'b'", 2, 1},
        {"a\tb", "Unexpected 'b'", 1, 9},
        {"k1 = 3; 1 +", "Unexpected eof", 1, 12},
        {"1 < = 2", "Unexpected '='", 1, 5},       // no blanks inside a two-character operator
        {"1 == == 2", "Unexpected \"==\"", 1, 6},  // two-character operators in double quotes
        {"1 \x01", "Unexpected input", 1, 3},       // not printable
        {"1 \\", "Unexpected input", 1, 3},         // a backslash is not shown
        {"(1,2)", "Unexpected ','", 1, 3},          // a parenthesis holds one statement
        {"x = 1 2", "Unexpected digit", 1, 7},
        {"  \n   1 +\n  )", "Unexpected ')'", 3, 3},
        {"1 ? 2", "Missing ':'", 1, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(evaluateExpression(c.text), 1);
        EXPECT_STREQ(errorRecord.message, c.message);
        EXPECT_EQ(errorRecord.line, c.line);
        EXPECT_EQ(errorRecord.column, c.column);
    }
    // Statements before the error were carried out.
    EXPECT_EQ(Value("k1"), 3);
}

TEST(Evaluator, StackLimitsAndEveryOperandEvaluated)
{
    // More than 1,000 characters of pending names, more than 200 pending arguments.
    EXPECT_EQ(evaluateExpression((std::string(1001, 'n') + " = 1").c_str()), 1);
    EXPECT_STREQ(errorRecord.message, "Character Stack Overflow");
    std::string call = "fmod(1";
    for (int i = 0; i < 201; ++i)
        call += ",1";
    EXPECT_EQ(evaluateExpression((call + ")").c_str()), 1);
    EXPECT_STREQ(errorRecord.message, "Argument Stack Full");
    // "||", "&&" and "?:" evaluate the operand whose value is not needed.
    ASSERT_EQ(evaluateExpression("0 && (sc1 = 5); 1 || (sc2 = 6); 1 ? 2 : (sc3 = 7)"), 0);
    EXPECT_EQ(Value("sc1"), 5);
    EXPECT_EQ(Value("sc2"), 6);
    EXPECT_EQ(Value("sc3"), 7);
    // "e" alone is a name, and a variable may share a function's name.
    EXPECT_NEAR(Eval("(e = 2) * 3"), 6, 1e-12);
    ASSERT_EQ(evaluateExpression("sin = 2; r = sin(sin)"), 0);
    EXPECT_NEAR(Value("r"), std::sin(2.0), 1e-12);
    // Nesting past the parser's 128 entries is reported on the standard error stream.
    testing::internal::CaptureStderr();
    EXPECT_EQ(evaluateExpression((std::string(129, '(') + "1" + std::string(129, ')')).c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nParser stack overflow, line 1, column 129\n");
}

TEST(Evaluator, TheHundredAndFirstVariableFillsTheTable)
{
    // In a child process: a full table would refuse the names of the tests that run after this one.
    EXPECT_EXIT(
        {
            int failedAt = -1;
            for (int i = 0; i < 120 && failedAt < 0; ++i)
            {
                const std::string text = "full" + std::to_string(1000 + i) + " = 1";
                if (evaluateExpression(text.c_str()) != 0)
                    failedAt = i;
            }
            // Exactly 100 names fit, whatever the other tests made before.
            const bool ok = nVariables == kMaxEvalVariables && failedAt >= 0 &&
                            std::strcmp(errorRecord.message, "Symbol Table Full") == 0;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
