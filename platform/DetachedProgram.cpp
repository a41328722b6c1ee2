#include "platform/DetachedProgram.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

QString ProgramBeside(const QString &name)
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    const QFileInfo file(beside);
    return file.isFile() && file.isExecutable() ? beside : QString();
}

bool StartDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}
