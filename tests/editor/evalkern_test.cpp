// The custom snap expression language: numbers, precedence and grouping, assignments that stay in the
// sorted variable table, functions, and the errors that stop an evaluation.

#include "editor/evalkern.h"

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
