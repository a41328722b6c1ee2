// On Windows a program's file has its suffix, and a console program started
// from the window would come up with a console window of its own unless
// started without one.
#include "platform/DetachedProgram.h"

#include "system/Console.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

QString ProgramBeside(const QString &name)
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name + QStringLiteral(".exe");
    const QFileInfo file(beside);
    return file.isFile() && file.isExecutable() ? beside : QString();
}

bool StartDetached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *made) { made->flags = WithoutConsoleWindow(made->flags); });
    return process.startDetached();
}
