#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The calculator of the Start menu's search: + - * / % ^ with brackets and unary minus, "x" and
// "×" for times, "÷" for divided by.
class Calc {
public:
    struct Answer {
        QString shown; // in the locale, with its grouping: "1,024"
        QString copied; // the same value without grouping: "1024"
        friend bool operator==(const Answer&, const Answer&) = default;
    };

    // Nothing when the text is no calculation: no operator, a foreign character, a parse that
    // fails or leaves text over, an infinite or undefined value, more than maxLength characters or
    // more than maxDepth nested steps. In a locale whose decimal mark is "," commas are decimal
    // marks ("0,5+1" is 1.5); elsewhere they group thousands and are dropped.
    static std::optional<Answer> answer(const QString& text, const QLocale& locale = QLocale());

    static constexpr int maxLength = 1000;
    static constexpr int maxDepth = 200;

    explicit Calc(const QString& prepared);
    std::optional<double> expr();
    std::optional<double> power();
    std::optional<double> unary();
    bool atEnd() const { return i >= chars.size(); }

private:
    std::optional<double> number();
    bool take(QChar c);

    QString chars;
    qsizetype i = 0;
    int depth = 0;
};
