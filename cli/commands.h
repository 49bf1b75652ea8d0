/*
 * Declares one function per command of the command-line program, along with the flags they share;
 * each hands back the process's exit status, and all but devices() work through a Session that the
 * caller has already opened.
 */
#pragma once

#include "cli/session.h"

#include <QStringList>

namespace ferrily::cli {

struct Options {
    bool json = false;
    bool yes = false;
    // This and recursive are set by main for ls alone.
    bool longForm = false;
    bool recursive = false;
    // Progress on standard error, only where it is a terminal.
    bool progress = false;
};

Exit devices(const Options& options);
Exit ls(Session& session, const Options& options, const QStringList& paths);
Exit get(Session& session, const Options& options, const QStringList& paths, const QString& into);
Exit put(Session& session, const Options& options, const QStringList& files, const QString& path);
Exit mkdir(Session& session, const Options& options, const QStringList& paths);
Exit mv(Session& session, const Options& options, const QString& path, const QString& name);
Exit import(Session& session, const Options& options, const QString& into);
Exit rm(Session& session, const Options& options, const QStringList& paths);

} // namespace ferrily::cli
