/*
 * Parses the command line, checks it as far as it can without a phone, and runs the one command
 * named. Standard output is put aside first, then a single pass sorts the arguments into options,
 * the command and its operands. Bad usage returns 2 before USB is touched, so a script can tell a
 * typing mistake from a missing phone, which returns 3. devices runs without a Session; the other
 * commands use one that main opens, and the command's Exit becomes the process's status.
 */
#include "cli/commands.h"
#include "cli/session.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

using namespace ferrily;
using namespace ferrily::cli;

namespace {

const char* const usage =
    "Usage: ferrily-cli [--json] COMMAND [ARGUMENTS]\n"
    "Move files between this computer and an Android phone over USB, from scripts.\n"
    "\n"
    "Commands:\n"
    "  devices              the phones attached and whether each can be opened\n"
    "  ls [-l] [-R] [PATH]  a phone folder's entries\n"
    "  get PATH... DEST     copy phone files and folders into a local folder\n"
    "  put FILE... PATH     copy local files and folders into a phone folder\n"
    "  mkdir PATH...        make phone folders\n"
    "  mv PATH NAME         give a phone file or folder a new name\n"
    "  rm [--yes] PATH...   delete phone files and empty folders\n"
    "  import [DEST]        copy the photos and videos no import took before\n"
    "\n"
    "Phone paths start at the storage's root: /DCIM/Camera.\n"
    "Options: --json (one object a line), --help, --version; COMMAND --help for each command.\n"
    "Exit status: 0 done, 1 some items failed, 2 bad usage, 3 no phone or not reachable,\n"
    "130 stopped by Ctrl+C.\n";

// The keys double as the list of known commands: main refuses a name not found here. A new key
// also needs its own branch in main ahead of the closing return, which runs rm for whatever name
// is left.
const std::map<std::string, const char*> commandHelp = {
    {"devices", "Usage: ferrily-cli [--json] devices\n"
                "Lists the phones attached, each with its USB ids and either its name or why it\n"
                "cannot be opened. Exits 3 when none is attached.\n"},
    {"ls", "Usage: ferrily-cli [--json] ls [-l] [-R] [PATH...]\n"
           "Lists a phone folder (the storage's root by default): folders end in /.\n"
           "  -l  long form: kind, size, date and name\n"
           "  -R  the folders below too\n"},
    {"get", "Usage: ferrily-cli [--json] get PATH... DEST\n"
            "Copies phone files and folders into the local folder DEST. Each copy goes through a\n"
            "temporary file and takes its name once its size is checked; a name already in use\n"
            "gets a number; dates are kept. Ctrl+C stops between pieces and leaves no partial\n"
            "file.\n"},
    {"put", "Usage: ferrily-cli [--json] put FILE... PATH\n"
            "Copies local files and folders into the phone folder PATH, numbering names already\n"
            "in use there and checking each file's size on the phone.\n"},
    {"mkdir", "Usage: ferrily-cli [--json] mkdir PATH...\n"
              "Makes a folder on the phone; its parent must exist.\n"},
    {"mv", "Usage: ferrily-cli [--json] mv PATH NAME\n"
           "Gives a phone file or folder a new name in its folder.\n"},
    {"import", "Usage: ferrily-cli [--json] import [DEST]\n"
               "Copies the photos and videos on the phone that no import took before, from the\n"
               "window or from here: both keep one record per phone. DEST defaults to the\n"
               "window's import folder; the window's sources and month folders apply.\n"},
    {"rm", "Usage: ferrily-cli [--json] rm [--yes] PATH...\n"
           "Deletes phone files and empty folders, after asking unless --yes is given.\n"},
};

// Returns the status as well as printing, so a check in main can report and leave in one
// statement.
int badUsageOf(const char* message) {
    std::fprintf(stderr, "ferrily-cli: %s\nTry 'ferrily-cli --help'.\n", message);
    return badUsage;
}

} // namespace

int main(int argc, char** argv) {
    keepOutput();
    QCoreApplication app(argc, argv);
    // QSettings and QStandardPaths build application locations from these two names, so they are
    // set before a command can ask for one.
    QCoreApplication::setOrganizationName(QStringLiteral("Ferrily"));
    QCoreApplication::setApplicationName(QStringLiteral("Ferrily"));

    Options options;
    options.progress = ::isatty(STDERR_FILENO) == 1;
    QString command;
    QStringList arguments;
    bool help = false;
    const QStringList all = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString& argument = all[i];
        // What follows is taken as it stands, so a file called -x can be named after it. The
        // command must come earlier: with "-- ls", ls is an operand and no command is found.
        if (argument == QLatin1String("--")) {
            arguments.append(all.mid(i + 1));
            break;
        }
        if (argument == QLatin1String("--json"))
            options.json = true;
        else if (argument == QLatin1String("--yes") || argument == QLatin1String("-y"))
            options.yes = true;
        else if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            help = true;
        else if (argument == QLatin1String("--version")) {
            // Leaves at once: arguments after --version are not looked at, while a bad option
            // before it has already been refused.
            std::fprintf(output(), "ferrily-cli %s\n", FERRILY_VERSION);
            return done;
        } else if (command.isEmpty() && !argument.startsWith(QLatin1Char('-')))
            command = argument;
        else if (command == QLatin1String("ls") && argument.startsWith(QLatin1Char('-')) &&
                 argument.size() > 1 && !argument.startsWith(QLatin1String("--"))) {
            // Flags may be joined: -lR sets both. They count only after ls has been read, so "-l
            // ls" ends as an unknown option. A lone "-" has no flag letter and falls through to
            // the operands.
            for (const QChar flag : argument.mid(1)) {
                if (flag == QLatin1Char('l'))
                    options.longForm = true;
                else if (flag == QLatin1Char('R'))
                    options.recursive = true;
                else
                    return badUsageOf("ls knows -l and -R.");
            }
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1)
            return badUsageOf(("unknown option " + argument.toStdString()).c_str());
        else
            arguments.append(argument);
    }

    const std::string name = command.toStdString();
    // Checked ahead of the other rules so that "get --help" works without operands. An absent or
    // unknown command gets the general usage, and the status is 0 either way.
    if (help) {
        const auto found = commandHelp.find(name);
        std::fputs(found == commandHelp.end() ? usage : found->second, output());
        return done;
    }
    if (command.isEmpty())
        return badUsageOf("name a command.");
    if (!commandHelp.contains(name))
        return badUsageOf(("unknown command " + name).c_str());
    if ((name == "get" || name == "put") && arguments.size() < 2)
        return badUsageOf("get and put take what to copy and where to.");
    if ((name == "mkdir" || name == "rm") && arguments.isEmpty())
        return badUsageOf("name what to change on the phone.");
    if (name == "mv" && arguments.size() != 2)
        return badUsageOf("mv takes one phone path and its new name.");
    if (name == "import" && arguments.size() > 1)
        return badUsageOf("import takes at most one local folder.");
    if (name == "devices" && !arguments.isEmpty())
        return badUsageOf("devices takes no arguments.");
    // Tested here so that a mistyped destination fails before the phone is opened. The destination
    // of put is on the phone and cannot be checked yet.
    if (name == "get" && !QFileInfo(arguments.last()).isDir())
        return badUsageOf("the last argument of get must be an existing local folder.");

    // Handled before the Session exists, because open() insists on exactly one usable phone while
    // devices lists whatever is attached.
    if (name == "devices")
        return devices(options);

    Session session;
    if (const Exit opened = session.open(); opened != done)
        return opened;
    if (name == "ls")
        return ls(session, options, arguments);
    // With "get /DCIM/a /DCIM/b out", the first two are the phone paths and out, made absolute, is
    // the destination.
    if (name == "get")
        return get(session, options, arguments.mid(0, arguments.size() - 1),
                   QFileInfo(arguments.last()).absoluteFilePath());
    if (name == "put")
        return put(session, options, arguments.mid(0, arguments.size() - 1), arguments.last());
    if (name == "mkdir")
        return mkdir(session, options, arguments);
    if (name == "mv")
        return mv(session, options, arguments[0], arguments[1]);
    if (name == "import")
        return import(session, options,
                      arguments.isEmpty() ? QString() : QFileInfo(arguments[0]).absoluteFilePath());
    // The commandHelp check and the branches above leave rm as the one name possible here.
    return rm(session, options, arguments);
}
