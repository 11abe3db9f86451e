#pragma once
// The small expression language of the custom snap mode: statements over double-precision numbers
// with assignments to named variables, arithmetic, comparison, logical and conditional operators, a
// power operator and sixteen mathematical functions, evaluated while the text is parsed. Callers
// read the results back from the variable table, which keeps every name it has seen for the run.
// Thread: main thread only; the tables are global and the evaluator is not re-entrant.

#include <cstdint>

struct EvalVariable
{
    char* name; // owned by the table
    double value;
};

struct EvalErrorRecord
{
    char message[128];
    int32_t line;
    int32_t column;
};

constexpr int kMaxEvalVariables = 100;

// Sorted by strcmp of the names; never emptied.
extern EvalVariable variable[kMaxEvalVariables];
extern int32_t nVariables;
// The last error recorded; kept until the next one.
extern EvalErrorRecord errorRecord;

// 0 when the whole text was accepted, 1 when a syntax or evaluation error stopped it (the statements
// before it have been carried out).
int evaluateExpression(const char* text);
// Records an error at the current parse position; the first one of an evaluation makes it fail.
void diagnoseError(const char* message);
double checkZero(double d);
