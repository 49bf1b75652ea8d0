// The shell's way to the rig (run through tests/rig/virtual-phone):
//   start [--dir RIG] [options]   plug a phone (into RIG, or a new rig) and print `export` lines
//   unplug|unlock|stop --dir RIG [--name NAME]
//   hold --dir RIG [--name NAME] --program PROGRAM   a program of that name holds the phone
//   status --dir RIG

#include "tests/rig/rig_state.h"
#include "tests/rig/virtual_phone.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ferrily::rig;

namespace {

// The text goes to stderr because stdout carries data for the shell: export lines, a pid or the
// status. It returns 2 so that main can return the call itself, which keeps bad usage apart from
// the 1 given for an exception.
int usage() {
    std::cerr
        << "usage: virtual-phone start [--dir RIG] [--name NAME] [--vendor ID] [--product ID]\n"
           "         [--product-name TEXT] [--manufacturer TEXT] [--serial TEXT]\n"
           "         [--busnum N] [--devnum N] [--packet N] [--charging] [--locked] [--busy]\n"
           "         [--denied]\n"
           "         [--unplug-after BYTES] [--rate BYTES_PER_S] [--request-delay-us US]\n"
           "         [--info-delay-us US] [--no-child-lists] [--no-events]\n"
           "         [--file PATH=LOCAL_FILE]...\n"
           "       virtual-phone unplug|unlock|stop --dir RIG [--name NAME]\n"
           "       virtual-phone hold --dir RIG [--name NAME] --program PROGRAM\n"
           "       virtual-phone status --dir RIG\n";
    return 2;
}

// Makes text one single-quoted shell word. A quote inside closes the word, adds an escaped quote
// and opens it again, so it's becomes 'it'\''s'; empty text becomes ''.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Throws when the file can't be opened, which main turns into exit code 1. An empty file gives an
// empty string.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

// Options are parsed in full before the command is looked at, so an unknown option or unreadable
// local file ends the run before any rig is created or adopted.
int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    PhoneOptions options;
    std::string dir;
    std::string name = "phone";
    std::string program;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // Takes the option's argument by advancing the loop's own i, so the loop's increment
            // then steps past it: with --name at 0, value() returns args[1] and the next round
            // starts at 2. arg stays bound to the option itself, which the error message needs.
            const auto value = [&]() -> std::string {
                if (i + 1 >= args.size())
                    throw std::invalid_argument(arg + " needs a value");
                return args[++i];
            };
            // Base 0 lets the prefix choose the base: 0x10 is 16, 010 is 8 and 10 is 10. Text that
            // isn't a number throws and reaches the catch below.
            const auto number = [&] { return std::stoll(value(), nullptr, 0); };
            if (arg == "--dir")
                dir = value();
            else if (arg == "--name")
                name = options.name = value();
            else if (arg == "--vendor")
                options.vendorId = static_cast<std::uint16_t>(number());
            else if (arg == "--product")
                options.productId = static_cast<std::uint16_t>(number());
            else if (arg == "--product-name")
                options.product = value();
            else if (arg == "--manufacturer")
                options.manufacturer = value();
            else if (arg == "--serial")
                options.serial = value();
            else if (arg == "--busnum")
                options.busnum = static_cast<int>(number());
            else if (arg == "--devnum")
                options.devnum = static_cast<int>(number());
            else if (arg == "--packet")
                options.packetSize = static_cast<int>(number());
            else if (arg == "--charging")
                options.charging = true;
            else if (arg == "--locked")
                options.locked = true;
            else if (arg == "--busy")
                options.busy = true;
            else if (arg == "--denied")
                options.denied = true;
            else if (arg == "--program")
                program = value();
            else if (arg == "--unplug-after")
                options.unplugAfterBytes = number();
            else if (arg == "--rate")
                options.bytesPerSecond = number();
            else if (arg == "--request-delay-us")
                options.requestDelayMicros = number();
            else if (arg == "--info-delay-us")
                options.objectInfoDelayMicros = number();
            else if (arg == "--no-child-lists")
                options.childLists = false;
            else if (arg == "--no-events")
                options.android.noEvents = true;
            else if (arg == "--file") {
                const std::string pair = value();
                // The first = splits the pair, so a.txt=/tmp/x=1 stores the contents of /tmp/x=1
                // as a.txt. The path on the phone therefore can't contain one. A repeated path
                // replaces the earlier contents.
                const auto eq = pair.find('=');
                if (eq == std::string::npos)
                    throw std::invalid_argument("--file wants PATH=LOCAL_FILE");
                options.files[pair.substr(0, eq)] = slurp(pair.substr(eq + 1));
            } else
                return usage();
        }

        if (command == "start") {
            std::unique_ptr<VirtualRig> rig =
                dir.empty() ? std::make_unique<VirtualRig>() : std::make_unique<VirtualRig>(dir);
            // Detached before plug(), so that a throw from plug() doesn't take an adopted rig and
            // its other phones down with this object. The shell uses the rig after this process
            // has ended.
            rig->detach();
            rig->plug(options);
            for (const auto& [key, text] : rig->environment())
                std::cout << "export " << key << "=" << quoted(text) << "\n";
            return 0;
        }
        // Every command but start works on an existing rig; an unknown command without --dir also
        // ends here.
        if (dir.empty())
            return usage();
        VirtualRig rig{fs::path(dir)};
        if (command == "stop") {
            return 0; // the rig object removes everything as it ends
        }
        // Must come after the stop branch, which relies on the destructor's cleanup, and before
        // the commands below, so that the rig outlives them even when one throws.
        rig.detach();
        if (command == "unplug") {
            rig.phone(name).unplug();
        } else if (command == "unlock") {
            rig.phone(name).unlock();
        } else if (command == "hold" && !program.empty()) {
            // The pid goes to stdout for the script to keep. Without --program the condition above
            // is false and the command falls through to usage.
            std::printf("%d\n", rig.phone(name).hold(program));
        } else if (command == "status") {
            // Covers all phones of the rig, whatever --name says. A locked one prints like "phone:
            // plugged bus 1 devnum 2 18d1:4ee1 locked storage" and then its folder.
            for (const PhoneRecord& record : readPhones(dir)) {
                std::printf("%s: %s bus %d devnum %d %04x:%04x%s%s%s storage %s\n",
                            record.name.c_str(), record.present ? "plugged" : "unplugged",
                            record.busnum, record.devnum, record.vendorId, record.productId,
                            record.charging ? " charging" : "", record.locked ? " locked" : "",
                            record.busy ? " busy" : "", storageDir(dir, record.name).c_str());
            }
        } else {
            return usage();
        }
    } catch (const std::exception& error) {
        std::cerr << "virtual-phone: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
