/*
 * Evaluates a typed calculation and formats the result for a locale. Calc::answer screens the
 * text, settles what a comma means, and runs a recursive descent parser: expr handles sums and
 * products, power the exponents, unary signs and brackets, number the digits. They share the
 * cursor i and the count depth, and an empty result at any level ends the whole parse. A Calc
 * serves one parse, as the cursor is not rewound.
 */
#include "main/start/calc.h"

#include "main/start/spaces_and_tabs.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kOperators = QStringLiteral("+-*/%^x×÷");
const QString kAllowed = QStringLiteral("0123456789.+-*/%^()x×÷ ,");

// Counts one nested step for as long as the step runs.
struct Nesting {
    int& depth;
    explicit Nesting(int& d)
        : depth(++d)
    {
    }
    // Runs on early returns too, so a failed step leaves the count balanced.
    ~Nesting() { --depth; }
};

QString format(double value, const QLocale& locale, bool grouping)
{
    QLocale l = locale;
    l.setNumberOptions(grouping ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    QString text = l.toString(value, 'f', 8);
    const QString point = l.decimalPoint();
    // Zeros are cut only behind a decimal mark, or 100 would become 1. In an English locale 1024
    // goes from "1,024.00000000" to "1,024." to "1,024", and 0.1+0.2 comes out as "0.3".
    if (text.contains(point)) {
        while (text.endsWith(l.zeroDigit())) {
            text.chop(1);
        }
        if (text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    // A tiny negative value such as -0.000000001 rounds to zero but keeps its sign.
    if (text == l.negativeSign() + l.zeroDigit()) {
        text = l.zeroDigit();
    }
    return text;
}

} // namespace

Calc::Calc(const QString& prepared)
{
    chars = prepared;
    chars.remove(u' ');
    chars.replace(u'x', u'*');
    chars.replace(QChar(0x00D7), u'*');
    chars.replace(QChar(0x00F7), u'/');
}

bool Calc::take(QChar c)
{
    if (i < chars.size() && chars[i] == c) {
        ++i;
        return true;
    }
    return false;
}

std::optional<double> Calc::expr()
{
    Nesting nest(depth);
    // A bracket costs three steps (expr, power, unary), so 65 brackets around a plain number parse
    // and 66 do not.
    if (depth > maxDepth) {
        return std::nullopt;
    }
    // Products are taken from left to right, each operand being a whole power. Dividing by zero is
    // no error here: the infinite or undefined value is refused at the end of answer.
    auto term = [this]() -> std::optional<double> {
        std::optional<double> v = power();
        while (v) {
            if (take(u'*')) {
                const auto r = power();
                v = r ? std::optional(*v * *r) : std::nullopt;
            } else if (take(u'/')) {
                const auto r = power();
                v = r ? std::optional(*v / *r) : std::nullopt;
            } else if (take(u'%')) {
                const auto r = power();
                v = r ? std::optional(std::fmod(*v, *r)) : std::nullopt;
            } else {
                break;
            }
        }
        return v;
    };
    std::optional<double> v = term();
    while (v) {
        if (take(u'+')) {
            const auto r = term();
            v = r ? std::optional(*v + *r) : std::nullopt;
        } else if (take(u'-')) {
            const auto r = term();
            v = r ? std::optional(*v - *r) : std::nullopt;
        } else {
            break;
        }
    }
    return v;
}

std::optional<double> Calc::power()
{
    Nesting nest(depth);
    if (depth > maxDepth) {
        return std::nullopt;
    }
    const std::optional<double> base = unary();
    if (!base || !take(u'^')) {
        return base;
    }
    // Calling itself for the exponent groups from the right: 2^3^2 is 2^9, 512.
    const std::optional<double> exponent = power();
    if (!exponent) {
        return std::nullopt;
    }
    return std::pow(*base, *exponent);
}

std::optional<double> Calc::unary()
{
    Nesting nest(depth);
    if (depth > maxDepth) {
        return std::nullopt;
    }
    // The sign is taken before power looks for "^", so -2^2 is (-2)^2, 4, and 2^-1 is 0.5.
    if (take(u'-')) {
        const auto v = unary();
        return v ? std::optional(-*v) : std::nullopt;
    }
    if (take(u'(')) {
        const auto v = expr();
        if (!v || !take(u')')) {
            return std::nullopt;
        }
        return v;
    }
    return number();
}

std::optional<double> Calc::number()
{
    const qsizetype start = i;
    // Takes the whole run of digits and points, so 1.2.3 is read as one number and fails to
    // convert.
    while (i < chars.size() && (chars[i].isDigit() || chars[i] == u'.')) {
        ++i;
    }
    if (i == start) {
        return std::nullopt;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(QStringView(chars).mid(start, i - start), &ok);
    if (!ok) {
        return std::nullopt;
    }
    return v;
}

std::optional<Calc::Answer> Calc::answer(const QString& typed, const QLocale& locale)
{
    if (typed.size() > maxLength) {
        return std::nullopt;
    }
    QString text = trimSpacesAndTabs(typed);
    if (text.isEmpty()
        || !std::any_of(text.begin(), text.end(), [](QChar c) { return kOperators.contains(c); })) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (!kAllowed.contains(c)) {
            return std::nullopt;
        }
    }
    if (!(text[0].isDigit() || text[0] == u'(' || text[0] == u'-')) {
        return std::nullopt;
    }
    // Where the comma is the decimal mark, it is one here too; elsewhere it groups thousands.
    if (locale.decimalPoint() == QStringLiteral(",")) {
        text.replace(u',', u'.');
    } else {
        text.remove(u',');
    }
    Calc calc(text);
    const std::optional<double> value = calc.expr();
    // Text left over fails here: 2+3) parses to 5 but stops before the bracket.
    if (!value || !calc.atEnd() || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return Answer { format(*value, locale, true), format(*value, locale, false) };
}
