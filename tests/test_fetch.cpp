// Fetching corpora: the catalogue and a user's own file beside it, a
// wiki's dump status, and downloads against a server that misbehaves in
// every way a real one does (cut off, ranges ignored or answered wrongly,
// bodies longer than said, stalls, redirects where they must not go,
// checksums that do not match, a process killed mid-file).
#include "Archives.h"
#include "FaultServer.h"
#include "Sha1.h"
#include "fetch/AozoraList.h"
#include "fetch/Catalogue.h"
#include "fetch/CorpusFetch.h"
#include "fetch/Download.h"
#include "fetch/DumpStatus.h"
#include "fetch/PackageFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
#include "SelfSignedCertificate.h"

#include <openssl/pem.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

namespace {

using fixture::TFaultServer;

// The string is UTF-8 whatever the system's own encoding, since that is what toStdString gives.
std::string Path(const QString &path)
{
    return path.toStdString();
}

// Read as binary, so that line ends stay as they are on disk and bytes can be compared one for
// one. A file that cannot be opened reads as an empty string: a comparison with expected bytes
// then fails, with no error of its own.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written out
// before the caller's next line uses the file. What the file held before is dropped.
void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file of 3 MB that no two places of which are alike.
const std::string &Corpus()
{
    // Built at the first call and kept for the whole run, so that the servers and comparisons of
    // many tests can hold references to it without copying 3145728 bytes each time.
    static const std::string bytes = [] {
        std::string b(3 * 1024 * 1024, '\0');
        // A fixed seed: each run, and the child process too, would make the same bytes and so the
        // same checksum.
        unsigned x = 12345;
        for (char &c : b) {
            // The unsigned product wraps modulo 2 to the 32nd, which is what this kind of
            // generator counts on; with a signed type the overflow would be undefined.
            x = x * 1103515245u + 12345u;
            // The byte is taken from bits 23 to 30, as the low bits of such a generator repeat
            // after a few steps. Bit 23 repeats only after 2 to the 24th steps, 16777216, more
            // than the 3145728 bytes made here. Bytes put at a wrong offset therefore show up in a
            // comparison.
            c = static_cast<char>(x >> 23);
        }
        return b;
    }();
    return bytes;
}

// Options that make a failing download fail quickly. The tests count on these numbers: a server
// that cuts off every time is asked exactly three times, and pauses of 2 or 3 seconds in the fault
// servers are longer than the one second after which a silent connection counts as stalled.
TDownloadOptions QuickOptions()
{
    TDownloadOptions options;
    options.userAgent = "HitTally/test";
    options.attempts = 3;
    options.firstPauseMs = 10;
    options.stallSeconds = 1;
    return options;
}

// Passed as the stop flag wherever a fetch is to run to its own end. It is never set, so one flag
// does for all such calls.
const std::atomic<bool> NeverStop{false};

// The test program started again to fetch a file patiently and never
// return: `--download URL PATH SIZE SHA1`, so that the test can kill a
// fetch in the middle, on every system alike.
int AsDownloader(int argc, char *argv[])
{
    // Six arguments are the program's own name, the option and its four values. Anything else
    // gives -1, which main takes as the sign to run the tests; 0 or more is the child's exit
    // status.
    if (argc != 6 || std::string(argv[1]) != "--download")
        return -1;
    TDownloadOptions patient = QuickOptions();
    // Longer than the 30 seconds for which the killed test's server falls silent, so that the
    // child is still waiting on its first connection when it is killed, and has not given up and
    // connected again.
    patient.stallSeconds = 60;
    // The result is not looked at: the parent judges by the part file on disk. The empty braces
    // stand where other calls pass a progress callback.
    Download({argv[2], argv[3], std::atoll(argv[4]), argv[5]}, patient, {}, NeverStop);
    return 0;
}

} // namespace

// Qt Test runs the private slots one after another, and a slot whose name ends in _data fills the
// table of rows over which the slot of the same name is then run. The tests share nothing but the
// scratch folder, which is removed with the object.
class TestFetch : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;

    // Names a path in the shared folder without making a file there. Each test needs names of its
    // own: a file or part file left by one test could otherwise change how another's download
    // starts.
    std::string Target(const char *name) { return Path(scratch.filePath(QString::fromUtf8(name))); }

private slots:
    // The catalogue installed with the program reads, and holds what a user
    // is offered first; a user's file replaces an entry by its id and adds
    // its own.
    void catalogue()
    {
        // LoadCatalogue reports through this list and does not throw: the broken user's file
        // further down still gives back a catalogue.
        std::vector<std::string> problems;
        const std::string user = Target("user-catalogue.json");
        // The jawiki entry leaves out its job and the slash at the end of its address, and the
        // other entry has capitals in its checksum. The checks below expect the slash added, the
        // job filled in and the checksum in small letters.
        WriteFile(
            user,
            "{\"entries\": [\n"
            "{\"id\": \"jawiki\", \"name\": \"ミラー\", \"licence\": \"CC BY-SA 4.0\", \"kind\": \"mediawiki-dump\",\n"
            "\"url\": \"http://127.0.0.1:9/jawiki\"},\n"
            "{\"id\": \"mine\", \"name\": \"自分の文書\", \"licence\": \"私用\", \"kind\": \"file\", \"url\": "
            "\"https://example.org/a.txt\",\n"
            "\"size\": 10, \"sha1\": \"0123456789ABCDEF0123456789abcdef01234567\", \"split\": \"line\"}]}");
        const TCatalogue catalogue = LoadCatalogue(HITTALLY_CATALOGUE, user, problems);
        // The choice keeps problems[0] from being read when the list is empty, which is the case
        // that passes.
        QVERIFY2(problems.empty(), problems.empty() ? "" : problems[0].c_str());
        for (const char *id : {"jawiki", "jawikisource", "jawiktionary", "cc100-ja", "aozora", "mine"})
            QVERIFY2(catalogue.Find(id), id);
        QCOMPARE(QString::fromStdString(catalogue.Find("jawiki")->name), u"ミラー"_qs);
        QCOMPARE(QString::fromStdString(catalogue.Find("jawiki")->url), u"http://127.0.0.1:9/jawiki/"_qs);
        QCOMPARE(QString::fromStdString(catalogue.Find("jawiki")->job), u"articlesmultistreamdump"_qs);
        QCOMPARE(QString::fromStdString(catalogue.Find("cc100-ja")->split), u"paragraph"_qs);
        QCOMPARE(QString::fromStdString(catalogue.Find("mine")->sha1), u"0123456789abcdef0123456789abcdef01234567"_qs);
        // An entry with a new id comes after the installed ones, while one with a known id is
        // found under that id with its new values.
        QCOMPARE(catalogue.entries.back().id, std::string("mine"));
        // The installed entries are served over https only.
        const TCatalogue installed = LoadCatalogue(HITTALLY_CATALOGUE, "", problems);
        for (const TCatalogueEntry &entry : installed.entries)
            QVERIFY2(entry.url.rfind("https://", 0) == 0 && !entry.attribution.empty(), entry.id.c_str());
        // The words' dictionary is an entry too: Debian's package, checked
        // by the SHA-256 Debian publishes, with the files MeCab reads; a
        // system with its own lists the catalogue without it.
        const TCatalogueEntry *dictionary = installed.WordsDictionary();
        // A null pointer ends the test here, before the lines below read through it.
        QVERIFY(dictionary);
        QCOMPARE(dictionary->id, std::string("unidic"));
        // A SHA-256 is 32 bytes, and so 64 hexadecimal digits.
        QCOMPARE(dictionary->sha256.size(), std::size_t(64));
        // The package is one file, so what is downloaded is exactly its size; both must be known
        // beforehand for the size to be checked.
        QVERIFY(dictionary->size > 0 && dictionary->size == dictionary->downloadBytes);
        // The catalogue lists paths inside the package, so each name is looked for at the end of
        // some path, wherever its folder is.
        for (const char *name : {"sys.dic", "matrix.bin", "char.bin", "unk.dic", "dicrc"})
            QVERIFY2(std::any_of(dictionary->files.begin(), dictionary->files.end(),
                                 [name](const std::string &file) {
                                     // The path must be longer than the name, which also keeps the
                                     // unsigned subtraction from wrapping round. For a/sys.dic, 9
                                     // characters, and sys.dic, 7, the comparison starts at place
                                     // 2.
                                     return file.size() > std::strlen(name) &&
                                            file.compare(file.size() - std::strlen(name), std::string::npos, name) == 0;
                                 }),
                     name);
        // One entry fewer means that the installed catalogue has a single dictionary, and that
        // every other entry stays.
        const TCatalogue withoutIt = WithoutWordsDictionaries(installed);
        QCOMPARE(withoutIt.entries.size(), installed.entries.size() - 1);
        QVERIFY(!withoutIt.WordsDictionary() && withoutIt.Find("jawiki"));
        // A user's file that is broken is said, and the installed one stays.
        WriteFile(user, "{not json");
        const TCatalogue kept = LoadCatalogue(HITTALLY_CATALOGUE, user, problems);
        QCOMPARE(problems.size(), std::size_t(1));
        QVERIFY(problems[0].find("not JSON") != std::string::npos);
        // The name is the installed one again, not the mirror's from the first load: nothing of a
        // user's file carries over from one load to the next.
        QCOMPARE(QString::fromStdString(kept.Find("jawiki")->name), u"日本語版ウィキペディア"_qs);
    }

    void catalogueRefusals_data()
    {
        // A row gives the inside of one entry's braces and a piece of the message that must refuse
        // it. Each entry is meant to be wrong in one way only, so that the message shows which
        // check refused it.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("why");
        // The fields that are right in most rows. A row puts its id before them and its address
        // after them; the rows about the name and the kind write out all their fields instead.
        const QString base = u"\"name\": \"n\", \"licence\": \"l\", \"kind\": \"file\", "_qs;
        QTest::newRow("a path for an id")
            << u"\"id\": \"../x\", "_qs + base + u"\"url\": \"https://a/\""_qs << u"id is not"_qs;
        // Refused although there is no slash in it, so two dots are enough by themselves.
        QTest::newRow("two dots together in an id")
            << u"\"id\": \"a..b\", "_qs + base + u"\"url\": \"https://a/\""_qs << u"id is not"_qs;
        QTest::newRow("a file address") << u"\"id\": \"x\", "_qs + base + u"\"url\": \"file:///etc/passwd\""_qs
                                        << u"url is not"_qs;
        QTest::newRow("no name") << u"\"id\": \"x\", \"licence\": \"l\", \"kind\": \"file\", \"url\": \"https://a/\""_qs
                                 << u"no name"_qs;
        QTest::newRow("an unknown kind")
            << u"\"id\": \"x\", \"name\": \"n\", \"licence\": \"l\", \"kind\": \"ftp\", \"url\": \"https://a/\""_qs
            << u"kind is"_qs;
        QTest::newRow("a checksum that is none")
            << u"\"id\": \"x\", "_qs + base + u"\"url\": \"https://a/\", \"sha1\": \"zz\""_qs << u"sha1 is not"_qs;
        QTest::newRow("a negative size") << u"\"id\": \"x\", "_qs + base + u"\"url\": \"https://a/\", \"size\": -1"_qs
                                         << u"size is not"_qs;
        // All eight characters are hexadecimal digits, so it is the length alone that is refused
        // here.
        QTest::newRow("a SHA-256 that is none")
            << u"\"id\": \"x\", "_qs + base + u"\"url\": \"https://a/\", \"sha256\": \"0123abcd\""_qs
            << u"sha256 is not 64"_qs;
        // The compiler joins the two literals into one, and the u and the _qs then hold for the
        // whole. The text ends after the address, so that a row can add a list of files to it or,
        // as the first one does, leave it out.
        const QString dictionary = u"\"id\": \"d\", \"name\": \"n\", \"licence\": \"l\", "
                                   "\"kind\": \"words-dictionary\", \"url\": \"https://a/p.deb\""_qs;
        QTest::newRow("a dictionary with no files to keep") << dictionary << u"no list of files"_qs;
        // The two dots stand in the middle of the path, so looking at its start alone would not
        // find them.
        QTest::newRow("a dictionary's file outside the package")
            << dictionary + u", \"files\": [\"var/../../etc/passwd\"]"_qs << u"not a plain path"_qs;
        QTest::newRow("a dictionary's file from the root")
            << dictionary + u", \"files\": [\"/etc/passwd\"]"_qs << u"not a plain path"_qs;
        // The files are taken out under their last names, without their folders, so that the
        // second dicrc would take the place of the first.
        QTest::newRow("two of a dictionary's files of one name")
            << dictionary + u", \"files\": [\"a/dicrc\", \"b/dicrc\"]"_qs << u"both named dicrc"_qs;
        QTest::newRow("a split unknown") << u"\"id\": \"x\", "_qs + base +
                                                u"\"url\": \"https://a/\", \"split\": \"word\""_qs
                                         << u"split is"_qs;
    }

    void catalogueRefusals()
    {
        QFETCH(QString, entry);
        QFETCH(QString, why);
        try {
            // The row's fields become the only entry of a whole catalogue. The parser throws at a
            // bad entry, where LoadCatalogue above puts the problem into a list.
            ParseCatalogue((u"{\"entries\": [{"_qs + entry + u"}]}"_qs).toStdString());
            // Reached only if nothing was thrown. QFAIL marks the failure and returns from the
            // slot.
            QFAIL("accepted");
        } catch (const TCatalogueError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(why), error.what());
        }
    }

    // The files of a package taken out, as Debian lays out its dictionary
    // (a regular file and, beside it, a link to another): from a .deb of
    // either compression, or a tar archive; anything else, or a package
    // short of a file, larger than allowed, or with a link where a file is
    // asked for, is refused in words.
    void packageFiles_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QString>("error"); // empty: every file taken out
        // A member is its path, its bytes and, for a link, what it points to. The last one is a
        // link that is also named dicrc but lies in the other folder: it must not be taken for the
        // dicrc asked for, which is a regular file.
        const std::vector<fixture::TTarMember> layout = {
            {"./usr/share/mecab/dic/unidic/dicrc", "cost-factor = 700\n", ""},
            {"./usr/share/mecab/dic/unidic/matrix.def", std::string(5000, 'm'), ""},
            {"./var/lib/mecab/dic/unidic/sys.dic", std::string(70000, 's'), ""},
            {"./var/lib/mecab/dic/unidic/dicrc", "", "/usr/share/mecab/dic/unidic/dicrc"}};
        const auto bytes = [](const std::string &text) { return QByteArray::fromStdString(text); };
        QTest::newRow(".deb, data.tar.xz") << bytes(fixture::Deb(fixture::Tar(layout, "xz"))) << QString();
        QTest::newRow(".deb, data.tar.gz")
            << bytes(fixture::Deb(fixture::Tar(layout, "gzip"), "data.tar.gz")) << QString();
        QTest::newRow("tar.xz") << bytes(fixture::Tar(layout, "xz")) << QString();
        QTest::newRow("tar") << bytes(fixture::Tar(layout)) << QString();
        // Only the first two members go in, so sys.dic is the file that is missed.
        QTest::newRow("a file missing") << bytes(fixture::Deb(fixture::Tar({layout[0], layout[1]}, "xz")))
                                        << u"the package holds no var/lib/mecab/dic/unidic/sys.dic"_qs;
        // The link now has the very path that is asked for, unlike the one in the layout above,
        // and there is no regular file of that path.
        std::vector<fixture::TTarMember> linked = {
            layout[1], layout[2], {"./usr/share/mecab/dic/unidic/dicrc", "", "/etc/passwd"}};
        QTest::newRow("a link for a file")
            << bytes(fixture::Deb(fixture::Tar(linked, "xz"))) << u"usr/share/mecab/dic/unidic/dicrc is not a file"_qs;
        std::vector<fixture::TTarMember> large = layout;
        // Member 2 is sys.dic. Its 200000 bytes are over the 100000 that the test allows, while
        // the 70000 of the layout are under it.
        large[2].bytes = std::string(200000, 's');
        QTest::newRow("larger than allowed")
            << bytes(fixture::Deb(fixture::Tar(large, "xz"))) << u"larger than 100000 bytes"_qs;
        // The archive inside is whole, but its name in the package is not one of a data archive,
        // and that is what must be noticed.
        QTest::newRow("no data archive") << bytes(fixture::Deb(fixture::Tar(layout, "xz"), "extra.tar.xz"))
                                         << u"holds no data archive"_qs;
        QTest::newRow("not an archive") << QByteArray(4096, 'x') << u"cannot be read"_qs;
    }

    void packageFiles()
    {
        QFETCH(QByteArray, package);
        QFETCH(QString, error);
        // Asked for without the ./ that begins each member's path, and in another order than the
        // archive has them, so the lookup can depend on neither.
        const std::vector<std::string> files = {"var/lib/mecab/dic/unidic/sys.dic", "usr/share/mecab/dic/unidic/dicrc"};
        const std::map<std::string, std::string> want = {{"dicrc", "cost-factor = 700\n"},
                                                         {"sys.dic", std::string(70000, 's')}};
        std::string why;
        // The result is keyed by the last part of each path, as the expected map is. The 100000 is
        // the limit that the row with the larger file goes over.
        const std::map<std::string, std::string> taken =
            PackageFilesInMemory(package.toStdString(), files, 100000, why);
        // Every string contains the empty one, so a row that expects success needs a check of its
        // own: the message must be empty.
        QVERIFY2(error.isEmpty() ? why.empty() : QString::fromStdString(why).contains(error), why.c_str());
        if (error.isEmpty())
            QVERIFY(taken == want);
        // From a file on disk alike, into a folder.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').replace(u',', u'-');
        // Each row gets its own package file and folder, named after the row with spaces and
        // commas made into dashes: ".deb, data.tar.xz" becomes "package-.deb--data.tar.xz".
        const std::string packagePath = Target(("package-" + name.toStdString()).c_str());
        const std::string folder = packagePath + ".files";
        WriteFile(packagePath, package.toStdString());
        // Made before the call, so that unpacking starts with a folder that is there and empty.
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        why = UnpackPackageFiles(packagePath, files, folder, 100000, NeverStop);
        QVERIFY2(error.isEmpty() ? why.empty() : QString::fromStdString(why).contains(error), why.c_str());
        if (error.isEmpty())
            for (const auto &[file, bytes] : want)
                QVERIFY2(ReadFile(std::string(folder).append("/").append(file)) == bytes, file.c_str());
        // Asked to stop, it stops, and says so.
        const std::atomic<bool> stopped{true};
        // The flag is set before the call begins. Only rows with a good package are asked, as a
        // bad one could be refused for its own reason first.
        if (error.isEmpty())
            QCOMPARE(UnpackPackageFiles(packagePath, files, folder, 100000, stopped), std::string("stopped"));
    }

    // A wiki's dated folders, newest first, and the files of a job that is
    // done; a status that says nothing usable is refused in words.
    void dumpStatus()
    {
        // Besides the two dates, oldest first, the page links to the parent folder and to latest,
        // which are no dates and must not come back.
        const std::string listing = "<a href=\"../\">../</a><a href=\"20261101/\">20261101/</a>"
                                    "<a href=\"20261201/\">20261201/</a><a href=\"latest/\">latest/</a>";
        QCOMPARE(DumpDates(listing), (std::vector<std::string>{"20261201", "20261101"}));
        const std::string folder = "https://mirror.example/jawiki/20261201/";
        // The first file has an address that leads elsewhere and a checksum in capitals; the
        // second has neither address nor checksum, so a size is all that a file must have.
        const std::string good = "{\"jobs\": {\"articlesmultistreamdump\": {\"status\": \"done\", \"files\": {\n"
                                 "\"jawiki-20261201-pages-articles-multistream.xml.bz2\": {\"size\": 100, \"url\": "
                                 "\"/elsewhere\", \"sha1\": \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"},\n"
                                 "\"jawiki-20261201-pages-articles-multistream-index.txt.bz2\": {\"size\": 20}}}}}";
        // The files come back in another order than the status names them: the index, of 20 bytes,
        // is at 0 and the dump at 1. That is the order of their names, where the dash after
        // "multistream" comes before the dot.
        const std::vector<TDumpFile> files = DoneDumpFiles(good, "articlesmultistreamdump", folder);
        QCOMPARE(files.size(), std::size_t(2));
        // Fetched from the folder the status came from, whatever the status
        // says the address is.
        QCOMPARE(files[1].url, folder + "jawiki-20261201-pages-articles-multistream.xml.bz2");
        QCOMPARE(files[1].sha1, std::string(40, 'a'));
        QCOMPARE(files[0].size, 20LL);

        const std::vector<std::pair<std::string, const char *>> bad = {
            {"<html>", "not JSON"},
            {"{\"jobs\": {}}", "no job"},
            {"{\"jobs\": {\"articlesmultistreamdump\": {\"status\": \"in-progress\", \"files\": {}}}}", "not done"},
            {"{\"jobs\": {\"articlesmultistreamdump\": {\"status\": \"done\", \"files\": {}}}}", "lists no files"},
            {"{\"jobs\": {\"articlesmultistreamdump\": {\"status\": \"done\", \"files\": {\"../../.bashrc\": "
             "{\"size\": 1}}}}}",
             "no plain file name"},
            {"{\"jobs\": {\"articlesmultistreamdump\": {\"status\": \"done\", \"files\": {\"a/b\": {\"size\": 1}}}}}",
             "no plain file name"},
            {"{\"jobs\": {\"articlesmultistreamdump\": {\"status\": \"done\", \"files\": {\"a\\u0007b\": {\"size\": "
             "1}}}}}",
             "no plain file name"},
            {"{\"jobs\": {\"articlesmultistreamdump\": {\"status\": \"done\", \"files\": {\"a\": {}}}}}", "no size"},
            {"{\"jobs\": {\"articlesmultistreamdump\": {\"status\": \"done\", \"files\": {\"a\": {\"size\": 1, "
             "\"sha1\": \"x\"}}}}}",
             "checksum"},
        };
        for (const auto &[status, why] : bad) {
            try {
                DoneDumpFiles(status, "articlesmultistreamdump", folder);
                // The message is the status itself, to show which one was accepted.
                QFAIL(status.c_str());
            } catch (const TDumpStatusError &error) {
                QVERIFY2(std::string(error.what()).find(why) != std::string::npos, error.what());
            }
        }
    }

    // When no dated dump can be taken, each folder tried is named with
    // why: a status that is no JSON, one that names a file outside its
    // folder, a job not done.
    void noCompleteDumpNamesEachFolder_data()
    {
        // What the server answers for the newest folder, 20261201. The older folder always has a
        // job still in progress, so that no row has a dump to fall back on.
        QTest::addColumn<QByteArray>("newest");
        QTest::addColumn<QString>("why");
        QTest::newRow("no JSON") << QByteArray("<html>") << u"20261201: the dump's status is not JSON"_qs;
        QTest::newRow("a file outside the folder")
            << QByteArray("{\"jobs\": {\"articlesmultistreamdump\": {\"status\": \"done\", \"files\": "
                          "{\"../x\": {\"size\": 1}}}}}")
            << u"20261201: the dump's status names a file that is no plain file name"_qs;
    }

    void noCompleteDumpNamesEachFolder()
    {
        QFETCH(QByteArray, newest);
        QFETCH(QString, why);
        // One handler plays the whole site: a path with a date in it gets that folder's status,
        // and any other path gets the listing of the two folders.
        TFaultServer server([&](const TFaultServer::TRequest &request) -> TFaultServer::TAnswer {
            std::string body = "<a href=\"20261101/\">20261101/</a><a href=\"20261201/\">20261201/</a>";
            if (request.path.find("/20261201/") != std::string::npos)
                body = newest.toStdString();
            else if (request.path.find("/20261101/") != std::string::npos)
                body = "{\"jobs\": {\"articlesmultistreamdump\": {\"status\": \"in-progress\", \"files\": {}}}}";
            return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()), body};
        });
        // Filled in by hand, with only what this plan needs, so that the address can be the test
        // server's.
        TCatalogueEntry entry;
        entry.id = "jawiki";
        entry.kind = TCorpusKind::MediaWikiDump;
        entry.url = server.Url("/jawiki/");
        entry.job = "articlesmultistreamdump";
        // Planning does not throw on a bad status: it goes on to the next folder and gathers the
        // reasons in one message.
        const TFetchPlanning planning = PlanFetch(entry, Target("dumps"), QuickOptions());
        const QString error = QString::fromStdString(planning.error);
        // The start of the message is checked up to the next folder's date, which shows that the
        // newest folder is tried first although the listing has it last.
        QVERIFY2(error.startsWith(u"no complete dump found ("_qs + why + u"; 20261101: "_qs), qPrintable(error));
        QVERIFY2(error.contains(u"20261101: the dump's job articlesmultistreamdump is not done (in-progress)"_qs),
                 qPrintable(error));
    }

    // The library's list: only works every person of which is out of
    // copyright, with a text zip on the library's cards, each once; the
    // list's zip read for its CSV; and lists that say nothing usable.
    void aozoraList()
    {
        const std::string header = "\xEF\xBB\xBF作品ID,作品名,作品著作権フラグ,人物ID,人物著作権フラグ,"
                                   "テキストファイルURL,テキストファイル最終更新日\r\n";
        const std::string cards = "https://www.aozora.gr.jp/cards/";
        // Works 1, 4 and 10 are the ones to come out. Their titles have a comma, a line break and
        // doubled quotes inside quoted fields, which a reader splitting on commas and lines would
        // get wrong. Work 10's row ends in a bare line feed where the others have a carriage
        // return too, and the last row is short of columns and must simply be passed over.
        const std::string csv =
            header + "1,\"走れ, メロス\",なし,35,なし," + cards + "000035/files/1567_ruby_4948.zip,2024-01-02\r\n" +
            // A translator still in copyright: the work is not free.
            "2,訳書,なし,10,なし," + cards + "000010/files/2_ruby_1.zip,2025-06-01\r\n" + "2,訳書,なし,11,あり," +
            cards + "000010/files/2_ruby_1.zip,2025-06-01\r\n" + "3,新しい作品,あり,12,あり," + cards +
            "000012/files/3_txt_2.zip,2026-11-30\r\n" +
            // Named on two persons' rows: fetched once.
            "4,\"共著\n改行のある題\",なし,13,なし," + cards + "000013/files/4_txt_3.zip,2026-03-04\r\n" +
            "4,\"共著\n改行のある題\",なし,14,なし," + cards + "000013/files/4_txt_3.zip,2026-03-04\r\n" +
            // Texts elsewhere, or with names no file of ours may have.
            "5,外部,なし,15,なし,http://example.com/some/text.zip,2026-01-01\r\n" + "6,上へ,なし,16,なし," + cards +
            "000016/files/..%2F.zip,2026-01-01\r\n" + "7,階層,なし,17,なし," + cards +
            "000017/files/a/b.zip,2026-01-01\r\n" + "8,文字,なし,18,なし," + cards +
            "x00018/files/8.zip,2026-01-01\r\n" + "9,HTMLのみ,なし,19,なし,,2026-01-01\r\n" +
            "10,\"引用符\"\"あり\"\"\",なし,20,なし," + cards + "000020/files/10_txt_5.zip,2026-02-03\n" +
            "11,短い行\r\n";
        const TAozoraList list = FreeAozoraWorks(csv);
        std::vector<std::string> paths;
        for (const TAozoraTextZip &work : list.works)
            paths.push_back(work.Path());
        // Path gives the address from cards/ on, without the host, and the works keep the order of
        // the list.
        QCOMPARE(paths,
                 (std::vector<std::string>{"cards/000035/files/1567_ruby_4948.zip", "cards/000013/files/4_txt_3.zip",
                                           "cards/000020/files/10_txt_5.zip"}));
        // The date, with its dashes taken out, is that of work 3, which is not free and not among
        // the works. The newest date is thus looked for beyond the works that are kept, whose own
        // latest is 2026-03-04.
        QCOMPARE(list.newest, std::string("20261130"));

        // The same list through a zip gives the same three works. The limit of 1048576 bytes is
        // far above the list's size.
        QCOMPARE(FreeAozoraWorks(AozoraListCsv(fixture::Zip({{"list_person_all_extended_utf8.csv", csv}}), 1 << 20))
                     .works.size(),
                 std::size_t(3));
        // Functions, not texts, because the cases call two different readers; the loop below runs
        // each one and expects it to throw.
        const std::vector<std::pair<std::function<void()>, const char *>> bad = {
            {[] { FreeAozoraWorks(""); }, "empty"},
            {[] { FreeAozoraWorks("作品ID,作品名\n1,a\n"); }, "no column"},
            {[] { AozoraListCsv("PK not a zip at all", 1 << 20); }, "not a zip"},
            {[] {
                 AozoraListCsv(fixture::Zip({{"readme.txt", "x"}}), 1 << 20);
             },
             "no .csv"},
            {[&csv] {
                 // The same list that was read above, now with a limit of 100 bytes, which its
                 // header alone goes over.
                 AozoraListCsv(fixture::Zip({{"list.csv", csv}}), 100);
             },
             "larger than"},
        };
        for (const auto &[read, why] : bad) {
            try {
                read();
                QFAIL(why);
            } catch (const TAozoraListError &error) {
                QVERIFY2(std::string(error.what()).find(why) != std::string::npos, error.what());
            }
        }
    }

    // How a server misbehaves, and what comes of it: the file whole and
    // checked, or words, with nothing half-written taken for whole.
    void downloadFaults_data()
    {
        // The row's fault picks the server's behaviour in downloadFaults. The number of requests
        // is exact: it shows which faults are tried again and which end the download at once.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error"); // empty: the file arrives whole
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("sha256"); // checked by SHA-256 (a package's), else SHA-1 (a dump's)
        QTest::newRow("none") << u"none"_qs << QString() << 1 << false;
        QTest::newRow("cut off mid-file, then resumed") << u"cut"_qs << QString() << 2 << false;
        QTest::newRow("a range answered with the whole file") << u"ignores range"_qs << QString() << 2 << false;
        // The first answer is cut off, the second starts at the wrong byte and must be thrown
        // away, and the third, a right one, completes the file.
        QTest::newRow("a range answered from elsewhere") << u"wrong range"_qs << QString() << 3 << false;
        QTest::newRow("a stall, then resumed") << u"stall"_qs << QString() << 2 << false;
        QTest::newRow("a server error, then fine") << u"500"_qs << QString() << 2 << false;
        QTest::newRow("no such file") << u"404"_qs << u"the server answered 404"_qs << 1 << false;
        // One request: asking again would not change the length, so it is not treated like a fault
        // of the network.
        QTest::newRow("a file of another length") << u"length"_qs << u"bytes, not the"_qs << 1 << false;
        QTest::newRow("a body longer than said") << u"longer"_qs << u"more than the file's"_qs << 1 << false;
        QTest::newRow("a checksum that does not match") << u"corrupt"_qs << u"checksum is not the one"_qs << 1 << false;
        QTest::newRow("a redirect to another scheme") << u"ftp"_qs << u"redirect"_qs << 1 << false;
        // As many requests as QuickOptions allows attempts.
        QTest::newRow("cut off every time") << u"always cut"_qs << u"cut off"_qs << 3 << false;
        QTest::newRow("a package cut off mid-file, then resumed") << u"cut"_qs << QString() << 2 << true;
        QTest::newRow("a package whose SHA-256 does not match")
            << u"corrupt"_qs << u"checksum is not the one"_qs << 1 << true;
    }

    void downloadFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        QFETCH(int, requests);
        QFETCH(bool, sha256);
        const std::string &file = Corpus();
        // A third of the 3145728 bytes is 1048576, so a cut file has a good part on disk and a
        // good part still to come.
        const std::size_t third = file.size() / 3;
        // The handler looks at the row's values by reference; they are declared before the server
        // and so outlive it.
        TFaultServer server([&](const TFaultServer::TRequest &request) {
            // Begins as the right answer, range included, which the branches below then spoil. A
            // request that no branch picks gets it unchanged, and that is how a second or third
            // attempt comes to succeed.
            TFaultServer::TAnswer answer = TFaultServer::File(file, request);
            const bool first = request.number == 1;
            // The first answer of these ends a third of the way in.
            const bool cutFirst = fault == u"cut" || fault == u"ignores range" || fault == u"wrong range";
            // The order matters: the first request of the two range faults must be cut here, or
            // there would be no range to ask for later. "always cut" sends 1048576 bytes and then
            // 1000 at a time, so bytes gained do not earn further attempts. "longer" gives no
            // length, so only counting finds the 8 bytes too many. "corrupt" flips one bit and
            // keeps the length, which leaves it to the checksum.
            if (cutFirst && first)
                answer.cutAfter = third;
            else if (fault == u"always cut")
                answer.cutAfter = request.rangeFrom > 0 ? 1000 : third;
            else if (fault == u"ignores range")
                answer = {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size()), file};
            else if (fault == u"wrong range" && request.number == 2)
                answer = {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-" + std::to_string(file.size() - 1) +
                              "/" + std::to_string(file.size()),
                          file.substr(5)};
            else if (fault == u"stall" && first)
                answer.cutAfter = third, answer.stallMs = 3000;
            else if (fault == u"500" && first)
                answer = {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0", ""};
            else if (fault == u"404")
                answer = {"HTTP/1.1 404 Not Found\r\nContent-Length: 9", "not found"};
            else if (fault == u"length")
                answer = {"HTTP/1.1 200 OK\r\nContent-Length: 10", "0123456789"};
            else if (fault == u"longer")
                answer = {"HTTP/1.1 200 OK", file + "and more"}; // no length: the end is the close
            else if (fault == u"corrupt")
                answer.body[file.size() / 2] ^= 1;
            else if (fault == u"ftp")
                answer = {"HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/file\r\nContent-Length: 0", ""};
            return answer;
        });
        // The faults "cut" and "corrupt" have a row for each checksum, so the path tells the two
        // apart; otherwise the second would find the first one's file.
        const std::string path = Target(("fault-" + fault.toStdString() + (sha256 ? "-sha256" : "")).c_str());
        // After the address, path and size come the SHA-1, the ceiling for an unknown size and the
        // SHA-256. The package's form leaves the SHA-1 empty, so that the SHA-256 alone decides.
        const TDownloadTarget target =
            sha256 ? TDownloadTarget{server.Url("/file"),     path, static_cast<long long>(file.size()), {}, 0,
                                     fixture::Sha256Hex(file)}
                   : TDownloadTarget{server.Url("/file"), path, static_cast<long long>(file.size()),
                                     fixture::Sha1Hex(file)};
        std::vector<TDownloadProgress> reports;
        const TDownloadResult result = Download(
            target, QuickOptions(), [&](const TDownloadProgress &p) { reports.push_back(p); }, NeverStop);
        // Contains is true for an empty expectation whatever the message says, so the second half
        // requires that the message is empty exactly when none is expected.
        QCOMPARE(QString::fromStdString(result.error).contains(error) && result.error.empty() == error.isEmpty(), true);
        QCOMPARE(server.Requests(), requests);
        if (error.isEmpty()) {
            QVERIFY(result.done);
            QVERIFY(ReadFile(path) == file);
            // A finished download leaves neither the part file nor the record beside it that says
            // which fetch the part belongs to.
            QVERIFY(!QFile::exists(QString::fromStdString(PartPath(path))));
            QVERIFY(!QFile::exists(QString::fromStdString(PartAboutPath(path))));
            // The last report must come from the checking of the file, and with all of its bytes
            // counted.
            QVERIFY(!reports.empty() && reports.back().verifying && reports.back().bytes == target.size);
            // Bytes once received are not asked for again.
            if (fault == u"cut" || fault == u"stall")
                QCOMPARE(server.BodyBytesSent(), target.size);
        } else {
            // A failure is told apart from a stop that the caller asked for.
            QVERIFY(!result.done && !result.stopped);
            // The final name appears only for a file that is whole and checked, so anyone who
            // finds it may take it as complete.
            QVERIFY(!QFile::exists(QString::fromStdString(path)));
        }
        // Only a network fault keeps bytes to go on from; a file that can
        // never be whole leaves nothing behind.
        if (!error.isEmpty()) {
            // These bytes were right as far as they went, so both the part and its record stay for
            // the next fetch. Without the record the part could not be matched to its address,
            // size and checksum.
            const bool kept = fault == u"always cut";
            QCOMPARE(QFile::exists(QString::fromStdString(PartPath(path))), kept);
            QCOMPARE(QFile::exists(QString::fromStdString(PartAboutPath(path))), kept);
        }
    }

    // A file of a size not known before has a ceiling: a server that goes
    // on sending past it is refused in words, and nothing is kept of it.
    void anUnknownSizeHasACeiling()
    {
        TFaultServer server(
            [](const TFaultServer::TRequest &request) { return TFaultServer::File(Corpus(), request); });
        const std::string path = Target("ceiling.zip");
        // Size 0 means not known. The ceiling is 1048576 bytes, and the file has 3145728.
        TDownloadTarget target{server.Url("/work.zip"), path, 0, {}, 1024 * 1024};
        const TDownloadResult refused = Download(target, QuickOptions(), {}, NeverStop);
        QVERIFY(!refused.done);
        QVERIFY2(refused.error.find("the server sent more than 1048576 bytes") != std::string::npos,
                 refused.error.c_str());
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
        // The same target with a ceiling above the file's size goes through, so the refusal was
        // for the ceiling and nothing else.
        target.maxSize = 8 * 1024 * 1024;
        QVERIFY(Download(target, QuickOptions(), {}, NeverStop).done);
        QVERIFY(ReadFile(path) == Corpus());
    }

    // Every request names the program.
    void namesItself()
    {
        // Written by the server's handler during the request and read after FetchSmall has
        // returned.
        std::string agent;
        TFaultServer server([&](const TFaultServer::TRequest &request) {
            agent = request.userAgent;
            return TFaultServer::File("status", request);
        });
        TDownloadOptions options = QuickOptions();
        options.userAgent = "HitTally/9.8.7.6";
        // The last argument is the most bytes accepted: the 6 of "status" fit in 1024 here, and do
        // not fit in the 3 of the call below.
        const TSmallFetch fetched = FetchSmall(server.Url("/dumpstatus.json"), options, 1024);
        QCOMPARE(fetched.body, std::string("status"));
        QCOMPARE(agent, std::string("HitTally/9.8.7.6"));
        QVERIFY(FetchSmall(server.Url("/x"), options, 3).error.find("larger than") != std::string::npos);
    }

    // No network: words, after the attempts it has.
    void noNetwork()
    {
        int port = 0;
        {
            // Started only to be given a port, and closed at the end of the block, so that the
            // port is a real one on which nothing listens any more.
            TFaultServer closed([](const TFaultServer::TRequest &r) { return TFaultServer::File("", r); });
            port = closed.Port();
        }
        // The size is never reached, since no connection is made; the checksum is left out.
        const TDownloadResult result =
            Download({"http://127.0.0.1:" + std::to_string(port) + "/f", Target("nowhere"), 10, {}}, QuickOptions(), {},
                     NeverStop);
        QVERIFY2(result.error.find("cannot be reached") != std::string::npos, result.error.c_str());
    }

    // TLS is verified, and https never leads to plain http.
    void tls()
    {
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
        QSKIP("the HTTP library here has no TLS to serve the test's certificate with");
#else
        TSelfSignedCertificate identity;
        // The certificate is signed by itself, so the file that makes it trusted holds just that
        // certificate.
        const std::string ca = Target("ca.pem");
        {
            // The pointer closes the file at the end of the block. Until then the certificate may
            // still sit in the stream's buffer, and a download reading the file would not find it.
            std::unique_ptr<FILE, int (*)(FILE *)> out(std::fopen(ca.c_str(), "w"), std::fclose);
            QVERIFY(out && PEM_write_X509(out.get(), identity.cert) == 1);
        }
        httplib::SSLServer server(identity.cert, identity.key);
        const std::string &file = Corpus();
        server.Get("/file", [&](const httplib::Request &, httplib::Response &response) {
            response.set_content(file, "application/octet-stream");
        });
        std::string plain;
        // Held by reference, because the address to redirect to is known only when the plain
        // server below has started. It must be set before the first request for /down.
        server.Get("/down",
                   [&plain](const httplib::Request &, httplib::Response &response) { response.set_redirect(plain); });
        // Bound here and not in the thread, so that the port is known before any address is built
        // from it.
        const int port = server.bind_to_any_port("127.0.0.1");
        std::thread serving([&server] { server.listen_after_bind(); });
        // It would serve the file if asked, so a redirect that was followed would succeed and show
        // in its count of requests.
        TFaultServer http([&](const TFaultServer::TRequest &request) { return TFaultServer::File(file, request); });
        plain = http.Url("/file");
        const std::string base = "https://127.0.0.1:" + std::to_string(port);
        const TDownloadTarget target{base + "/file", Target("tls"), static_cast<long long>(file.size()),
                                     fixture::Sha1Hex(file)};

        // With no certificate file given, the connection must fail, and for the certificate.
        TDownloadResult result = Download(target, QuickOptions(), {}, NeverStop);
        QVERIFY2(result.error.find("certificate") != std::string::npos, result.error.c_str());
        TDownloadOptions trusting = QuickOptions();
        trusting.trustedCaFile = ca;
        // Nothing has changed but the trusted file, so the failure before came from the check of
        // the certificate and not from the server.
        result = Download(target, trusting, {}, NeverStop);
        QVERIFY2(result.done, result.error.c_str());
        // The size is right and no checksum is given, so nothing but the rule on redirects can
        // refuse this download.
        result = Download({base + "/down", Target("downgraded"), static_cast<long long>(file.size()), {}}, trusting, {},
                          NeverStop);
        QVERIFY2(result.error.find("redirect") != std::string::npos, result.error.c_str());
        // The error alone could come after a request had gone out unencrypted; the count shows
        // that none did.
        QCOMPARE(http.Requests(), 0);
        // The thread's call returns only once the server is stopped, so the stop must come before
        // the join.
        server.stop();
        serving.join();
#endif
    }

    // Stopped, or the process killed mid-file: the next fetch goes on from
    // the bytes on disk, and no byte is fetched twice but the last chunk.
    void resumesAfterAStopAndAKill()
    {
        const std::string &file = Corpus();
        // Sent slowly enough to be stopped or killed half way.
        TFaultServer server([&](const TFaultServer::TRequest &request) {
            TFaultServer::TAnswer answer = TFaultServer::File(file, request);
            // The first answer sends 1572864 bytes and then falls silent for 2 seconds; later
            // answers are whole. The comma makes both settings belong to the condition.
            if (request.number == 1)
                answer.cutAfter = file.size() / 2, answer.stallMs = 2000;
            return answer;
        });
        const std::string path = Target("resumed");
        const TDownloadTarget target{server.Url("/file"), path, static_cast<long long>(file.size()),
                                     fixture::Sha1Hex(file)};
        // Set from inside the progress callback, and so while the download is running.
        std::atomic<bool> stop{false};
        TDownloadResult result = Download(
            target, QuickOptions(),
            [&](const TDownloadProgress &p) {
                if (p.bytes >= target.size / 2)
                    stop = true;
            },
            stop);
        QVERIFY(result.stopped && !result.done);
        // What was received before the stop must be on disk by the time Download returns, not only
        // counted.
        QVERIFY(QFile(QString::fromStdString(PartPath(path))).size() >= target.size / 2);
        // Still set from the first download, it would stop the second one too.
        stop = false;
        result = Download(target, QuickOptions(), {}, stop);
        QVERIFY2(result.done, result.error.c_str());
        QVERIFY(ReadFile(path) == file);
        // The server counts what it sent, and some of that may not have been received before the
        // stop. The allowance of 524288 makes 3670016 bytes at most; starting afresh would come to
        // about 1572864 + 3145728 = 4718592.
        QVERIFY(server.BodyBytesSent() <= target.size + 512 * 1024);

        // Killed: another process fetches, and is ended without a word.
        TFaultServer slow([&](const TFaultServer::TRequest &request) {
            TFaultServer::TAnswer answer = TFaultServer::File(file, request);
            // Silent for 30 seconds after the first half, which leaves time to kill the child
            // while its file is incomplete.
            if (request.number == 1)
                answer.cutAfter = file.size() / 2, answer.stallMs = 30000;
            return answer;
        });
        const std::string killedPath = Target("killed");
        const TDownloadTarget killedTarget{slow.Url("/file"), killedPath, target.size, target.sha1};
        QProcess child;
        // The order of the values is the one AsDownloader reads them in. Being this same program,
        // the child needs no other file to be built or found.
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--download"_qs, QString::fromStdString(killedTarget.url), QString::fromStdString(killedPath),
                     QString::number(killedTarget.size), QString::fromStdString(killedTarget.sha1)});
        QVERIFY(child.waitForStarted());
        // Killed once some of the file is on disk: what it held in memory
        // is lost, at most a chunk of writing.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(QString::fromStdString(PartPath(killedPath))).size() > 0, 20000);
        child.kill();
        // Only when the process has ended is the size of its part file settled, and the count
        // below needs the exact size.
        QVERIFY(child.waitForFinished());
        const qint64 kept = QFile(QString::fromStdString(PartPath(killedPath))).size();
        result = Download(killedTarget, QuickOptions(), {}, NeverStop);
        QVERIFY2(result.done, result.error.c_str());
        QVERIFY(ReadFile(killedPath) == file);
        // Received counts the bytes of this fetch alone, so it is exactly what was missing on
        // disk: each byte kept was used, and none was fetched again.
        QCOMPARE(result.received, target.size - kept);
        // Here the allowance is 1048576 bytes, for what was sent to the child and lost with it.
        // The sum, 4194304, is still less than half a file and a whole one.
        QVERIFY(slow.BodyBytesSent() <= target.size + (1 << 20));
    }

    // A part file of another fetch (another address, size or checksum) is
    // not gone on from.
    void partOfAnotherFileIsNotResumed()
    {
        const std::string &file = Corpus();
        TFaultServer server([&](const TFaultServer::TRequest &request) { return TFaultServer::File(file, request); });
        const std::string path = Target("other");
        // Had the download gone on from these, the file would begin with a thousand x and fail its
        // checksum, so its success shows that they were dropped.
        WriteFile(PartPath(path), std::string(1000, 'x'));
        // The record differs from the new fetch in address, size and checksum alike.
        WriteFile(PartAboutPath(path), "{\"url\": \"http://elsewhere/\", \"size\": 5, \"sha1\": \"\"}");
        const TDownloadResult result =
            Download({server.Url("/file"), path, static_cast<long long>(file.size()), fixture::Sha1Hex(file)},
                     QuickOptions(), {}, NeverStop);
        QVERIFY2(result.done, result.error.c_str());
        QVERIFY(ReadFile(path) == file);
    }

    void room()
    {
        QVERIFY(NoRoomFor(Path(scratch.path()), 1).empty());
        // 2 to the 60th bytes is over a million terabytes. An empty answer means there is room;
        // otherwise the words must come at the start of the message.
        QVERIFY(NoRoomFor(Path(scratch.path()), 1LL << 60).find("not enough room") == 0);
        // Sizes in the unit that fits, small ones too.
        const std::vector<std::pair<long long, std::string>> sizes = {{800, "800 bytes"},     {12345, "12 KB"},
                                                                      {4500000, "4.5 MB"},    {42000000, "42 MB"},
                                                                      {999999999, "1000 MB"}, {3210000000, "3.2 GB"}};
        // The units go by thousands, not 1024: 4500000 is 4.5 MB. Below ten of a unit one decimal
        // is shown, from ten on none. The unit is chosen before rounding, so 999999999, which is
        // 999.999999 MB, becomes 1000 MB and not 1 GB.
        for (const auto &[bytes, words] : sizes)
            QCOMPARE(SizeInWords(bytes), words);
    }
};

int main(int argc, char *argv[])
{
    // Comes before Qt Test sees the arguments, as --download is not an option it knows. The child
    // ends here without running any test.
    if (const int status = AsDownloader(argc, argv); status >= 0)
        return status;
    // Must exist before the tests run: the one that starts the child asks it for the program's own
    // path.
    QCoreApplication application(argc, argv);
    TestFetch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_fetch.moc"
