#pragma once

#include "platform/data/Connection.h"

#include <QString>
#include <QStringList>

namespace vorlina::test {

// The Galera cluster that the CTest fixture started with scripts/dbserver
// cluster-start (VORLINA_TEST_CLUSTER), its nodes 1..3 and its HAProxy.
QString clusterDir();
unsigned proxyPort();
unsigned nodePort(int node);

// scripts/dbserver COMMAND on the cluster, e.g. cluster-kill 2; throws when it fails.
void clusterCommand(const QString &command, const QStringList &args = {});

// What node holds of database's pp_bedny and sklpalety: their rows in key
// order, hashed, read once the node has applied what the cluster committed
// before.
QString tablesOnNode(int node, const QString &database);

} // namespace vorlina::test
