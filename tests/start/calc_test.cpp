/*
 * Runs a table of typed texts through Calc::answer and compares both forms of the result, the one
 * shown and the one copied. A row whose shown value is empty expects no answer, so refusals and
 * results share one test body. The locale is built from the row and passed in, so the machine's
 * own locale does not decide the outcome.
 */
#include "main/start/calc.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct CalcCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique there and hold just letters, digits or underscores.
    const char* name;
    QString text;
    QLocale::Language language;
    std::optional<QString> shown; // nothing: no answer
    // Drops the grouping marks but keeps the locale's decimal mark: 1,024 is copied as 1024, while
    // a German 1,5 stays 1,5. Not read when no answer is expected.
    QString copied;
};

QString times(const QString& s, int n)
{
    return s.repeated(n);
}

const QLocale::Language en = QLocale::English;
const QLocale::Language de = QLocale::German;

class CalcTable : public ::testing::TestWithParam<CalcCase> { };

TEST_P(CalcTable, AnswersOrStaysSilent)
{
    const CalcCase& c = GetParam();
    // A language other than German is paired with the United States, so a row in a third language
    // needs its own territory here.
    const QLocale locale(c.language, c.language == de ? QLocale::Germany : QLocale::UnitedStates);
    const std::optional<Calc::Answer> answer = Calc::answer(c.text, locale);
    if (!c.shown) {
        EXPECT_FALSE(answer) << answer->shown.toStdString();
        return;
    }
    // Stops the test here when there is no answer, because the next lines dereference it.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->shown.toStdString(), c.shown->toStdString());
    EXPECT_EQ(answer->copied.toStdString(), c.copied.toStdString());
}

// Some rows tell two readings apart: 2^3^2 is 2^9 = 512, where grouping from the left would give
// 64, and -2^2 is (-2)^2 = 4 rather than -4.
INSTANTIATE_TEST_SUITE_P(Calc, CalcTable,
    ::testing::Values(
        // A lone number is no calculation.
        CalcCase { "LoneNumber", "12", en, std::nullopt, {} },
        CalcCase { "Precedence", "2+3*4", en, "14", "14" },
        CalcCase { "Brackets", "(2+3)*4", en, "20", "20" }, CalcCase { "Remainder", "10%3", en, "1", "1" },
        CalcCase { "RemainderFollowsTheDividend", "-7%3", en, "-1", "-1" },
        CalcCase { "PowerGrouped", "2^10", en, "1,024", "1024" },
        CalcCase { "PowerRightAssociative", "2^3^2", en, "512", "512" },
        CalcCase { "UnaryMinusBindsTightest", "-2^2", en, "4", "4" },
        CalcCase { "NegativeExponent", "2^-1", en, "0.5", "0.5" },
        CalcCase { "TimesMinus", "2*-3", en, "-6", "-6" }, CalcCase { "LetterX", "3 x 4", en, "12", "12" },
        CalcCase { "TimesSign", "3×4", en, "12", "12" }, CalcCase { "DivisionSign", "8÷2", en, "4", "4" },
        CalcCase { "GroupedInput", "1,000+1", en, "1,001", "1001" },
        CalcCase { "Million", "1000*1000", en, "1,000,000", "1000000" },
        CalcCase { "EightFractionDigits", "1/3", en, "0.33333333", "0.33333333" },
        CalcCase { "SpacesAndTabsAround", " \t2+2\t ", en, "4", "4" },
        CalcCase { "NestedWithinTheCap", "((((((((((1+1))))))))))", en, "2", "2" },
        CalcCase { "DivisionByZero", "1/0", en, std::nullopt, {} },
        CalcCase { "RemainderByZero", "5%0", en, std::nullopt, {} },
        CalcCase { "Overflow", "10^400", en, std::nullopt, {} },
        CalcCase { "MissingBracket", "(2+3", en, std::nullopt, {} },
        CalcCase { "DanglingOperator", "2+", en, std::nullopt, {} },
        CalcCase { "LeadingPoint", ".5+1", en, std::nullopt, {} },
        CalcCase { "Word", "hello+1", en, std::nullopt, {} },
        CalcCase { "TwoPoints", "1.2.3+1", en, std::nullopt, {} },
        CalcCase { "LeftOver", "2+3)", en, std::nullopt, {} },
        // A paste of brackets or minus signs ends in no answer, never in a crash.
        CalcCase { "HundredThousandBrackets", times(QStringLiteral("("), 100000), en, std::nullopt, {} },
        CalcCase { "DeepButShort", times(QStringLiteral("("), 150) + u'1' + times(QStringLiteral(")"), 150),
            en, std::nullopt, {} },
        CalcCase { "ManyMinusSigns", times(QStringLiteral("-"), 900) + u'1', en, std::nullopt, {} },
        // Where the comma is the decimal mark it stays one, and the copy is the value.
        CalcCase { "CommaDecimal", "0,5+1", de, "1,5", "1,5" },
        CalcCase { "CommaLocaleGroupsWithPoints", "2^10", de, "1.024", "1024" },
        CalcCase { "CommaLocaleMillion", "1000*1000", de, "1.000.000", "1000000" },
        CalcCase { "CommaLocaleFraction", "1/4", de, "0,25", "0,25" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
