#pragma once

#include "core/CancellationFlag.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Velto's file search: a parallel walk of the scope that matches each entry against the
// query (see SearchQuery.h for what a query may say). It follows no links, skips pseudo
// file systems and network mounts below a root, and skips hidden folders unless the root
// itself lies in one.
//
// Results are absolute paths, cleaned, each once, in the order found (which varies from run
// to run); the roots themselves are never results.

// Called once per result as it is found, on a search thread, one call at a time.
using SearchResultSink = std::function<void(const QString &path)>;

// The search on the calling thread (blocking; call it off the main thread). With no roots,
// the home folder. Stops as soon as `limit` results are found or the flag is set, and
// returns what it has.
QStringList searchFiles(const QString &query, const QStringList &roots, int limit, const CancellationFlag &flag,
                        const SearchResultSink &found = {});

// The same on the thread pool. Stop it with `flag` to get the partial result in the
// future; cancelling the future also stops it, and a cancelled future carries no result.
QFuture<QStringList> fileSearch(const QString &query, const QStringList &roots, int limit,
                                     SearchResultSink found = {}, std::shared_ptr<CancellationFlag> flag = {});

// One folder as the only root; an empty folder means the home folder.
QFuture<QStringList> fileSearchIn(const QString &query, const QString &folder, int limit,
                                       SearchResultSink found = {}, std::shared_ptr<CancellationFlag> flag = {});
