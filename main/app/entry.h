#pragma once

#include <QString>
#include <QStringList>

// The program: command-line flags, then the shell's start. Returns the exit status.
int malvoryMain(int argc, char** argv);

namespace Entry {

// The accepted flags, sorted; "-h" and "--help" are answered by the argument check, not listed.
const QStringList& knownFlags();
// How to start the shell on this system ("Malvory is a desktop shell: start it with `malvory` in your
// X session. Flags: " on Linux) and the flags joined by spaces.
QString helpText();
// "Unknown option <argument>. Malvory was not started."
QString rejectionText(const QString& argument);

// The argument check over the arguments after the program's path: "-h" or an unknown "--"
// argument ends it (the first decides); known flags and arguments without "--" go on.
struct ArgumentCheck {
    enum class Outcome { Proceed, Help, Reject };
    Outcome outcome = Outcome::Proceed;
    QString argument; // the rejected one
};
ArgumentCheck checkArguments(const QStringList& arguments);

// What the program does once the check passed: the first flag of the fixed order that occurs
// anywhere among the arguments decides; a report flag without a following argument does not.
enum class Action {
    FilmingCheck,
    StringsCheck,
    UpdateCheckTest,
    SnapGeometryTest,
    SearchScopeTest,
    SettingsFitCheck,
    AddressBarReport,
    SwitcherReport,
    NormalStart,
};
struct Dispatch {
    Action action = Action::NormalStart;
    QString reportPath;
};
Dispatch dispatch(const QStringList& arguments);

// Before the main loop: the activation policy (regular in film mode, accessory otherwise) and, in film
// mode, the observer of "malvory.film.switcher" and the other film commands.
void prepareApplication(bool filming);

// What a report flag says on standard error when no desktop answers (why: the display's problem),
// before the program ends with status 1: "Malvory found no desktop to report on (<why>); <flag> wrote
// nothing."
QString noDesktopText(const QString& flag, const QString& why);

// Writes text as UTF-8 to path, whole or not at all (written aside, then moved into place; an earlier
// report stays as it was when the disk fills part-way). Errors are ignored: a report that cannot be
// written is simply not there.
void writeReport(const QString& path, const QString& text);

} // namespace Entry
