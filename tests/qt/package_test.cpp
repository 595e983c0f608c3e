// The Debian package as cpack makes it from this build: its files, its fields, and the
// xscreensaver settings page it installs, read as xscreensaver reads it and checked against
// the options the program takes.
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

#include <map>
#include <sstream>

#include "platform/xscreensaver/module_options.h"
#include "x_session.h"

namespace nuvo::qt_test {
namespace {

// Runs a shell command line; its standard output, or nothing when it failed.
std::optional<std::string> Output(const std::string& commandLine, const std::filesystem::path& scratch) {
    const std::filesystem::path out = scratch / "output";
    // The shell writes stdout to the scratch file, and its environment holds only PATH.
    ChildProcess shell({"sh", "-c", commandLine + " > \"" + out.string() + "\""},
                       {"PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"});
    // Any non-zero exit gives nullopt; cpack gets up to 120 s.
    if (shell.WaitForExit(120s) != 0) return std::nullopt;
    return test_support::ReadBytes(out);
}

// Splits at '\n' and keeps a last line that has no newline; an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One control of the settings page: the arguments it puts on the command line for a value.
struct PageControl {
    // The element name: select, number or boolean.
    std::string kind;  // select, number, boolean
    std::map<std::string, std::string> attributes;
    // The attributes of each option element, filled only for a select.
    std::vector<std::map<std::string, std::string>> options;  // of a select
};

struct SettingsPage {
    std::string name;
    std::string command;
    std::vector<PageControl> controls;
};

// An open failure is recorded as a test failure, and reading goes on, which gives an empty page.
SettingsPage ReadPage(const std::filesystem::path& file) {
    QFile xml(QString::fromStdString(file.string()));
    EXPECT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    SettingsPage page;
    // Collects the current element's attributes into a map by name.
    const auto attributes = [&] {
        std::map<std::string, std::string> all;
        for (const QXmlStreamAttribute& a : reader.attributes()) {
            all[a.name().toString().toStdString()] = a.value().toString().toStdString();
        }
        return all;
    };
    while (!reader.atEnd()) {
        // Only start elements matter; text, end tags and comments are skipped.
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        const std::string element = reader.name().toString().toStdString();
        if (element == "screensaver") page.name = attributes()["name"];
        if (element == "command") page.command = attributes()["arg"];
        if (element == "select" || element == "number" || element == "boolean") {
            page.controls.push_back({element, attributes(), {}});
        }
        // An option belongs to the last control read; an option before any control is dropped.
        if (element == "option" && !page.controls.empty()) page.controls.back().options.push_back(attributes());
    }
    // A parse error fails the test, showing Qt's message.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return page;
}

// The settings key and value text that these arguments give the module.
std::map<std::string, std::string> Settings(const std::string& arguments) {
    // "--root" comes first, as the page's command puts it before the controls' arguments.
    std::vector<std::string> words{"--root"};
    std::istringstream in(arguments);
    // Splits the arguments at whitespace into single words.
    for (std::string word; in >> word;) words.push_back(word);
    const xscreensaver::ModuleOptions options = xscreensaver::ParseModuleOptions(words, "0x1");
    std::map<std::string, std::string> found;
    // Only these four keys are looked up. A key the arguments do not set is absent, so arguments
    // that set only Speed give {Speed: value}.
    for (const char* key : {"Komakasa", "Speed", "Amp", "Tate"}) {
        if (auto text = options.settings.Find("nuvo_k48", key, "nuvo_k48.ini")) found[key] = *text;
    }
    return found;
}

std::string WithValue(std::string pattern, const std::string& value) {
    // Replaces the first '%': "--speed %" with "500" gives "--speed 500". A pattern with no '%'
    // makes replace throw std::out_of_range.
    return pattern.replace(pattern.find('%'), 1, value);
}

TEST(DebianPackage, InstallsTheProgramItsSettingsPageAndItsManualUnderUsr) {
    test_support::TemporaryDirectory scratch;
    const std::filesystem::path out = scratch.Path();
    // cpack builds the DEB package into the scratch directory.
    ASSERT_TRUE(Output("\"" NUVO_CPACK_COMMAND "\" --config \"" NUVO_CPACK_CONFIG "\" -G DEB -B \"" +
                           out.string() + "\"",
                       out));
    // The file name is made from NUVO_VERSION and amd64.
    const std::filesystem::path deb = out / "nuvo_k48_" NUVO_VERSION "_amd64.deb";
    ASSERT_TRUE(std::filesystem::exists(deb)) << deb;

    // dpkg-deb -c lists entries in tar's long format; awk keeps the sixth column, the path.
    const auto listing = Output("dpkg-deb -c \"" + deb.string() + "\" | awk '{print $6}'", out);
    ASSERT_TRUE(listing);
    std::vector<std::string> files;
    for (const std::string& path : Lines(*listing)) {
        // Every path must be under ./usr/ or be the root ./ itself. Directories end in '/' and are
        // left out of `files`.
        EXPECT_TRUE(path.rfind("./usr/", 0) == 0 || path == "./") << path;
        if (path.back() != '/') files.push_back(path);
    }
    // Exactly these four files, in the order of the listing.
    EXPECT_EQ(files, (std::vector<std::string>{"./usr/bin/nuvo_k48", "./usr/share/man/man1/nuvo_k48.1",
                                               "./usr/share/nuvo_k48/nuvo_k48-idle.desktop",
                                               "./usr/share/xscreensaver/config/nuvo_k48.xml"}));
    const auto fields = Output("dpkg-deb -f \"" + deb.string() + "\" Package Architecture Depends Recommends Suggests", out);
    ASSERT_TRUE(fields);
    EXPECT_NE(fields->find("Package: nuvo_k48\n"), std::string::npos) << *fields;
    EXPECT_NE(fields->find("Architecture: amd64\n"), std::string::npos) << *fields;
    EXPECT_NE(fields->find("Recommends: qt6-wayland\n"), std::string::npos) << *fields;
    EXPECT_NE(fields->find("Suggests: xscreensaver, swayidle\n"), std::string::npos) << *fields;
    // Each library only has to appear somewhere in the printed fields.
    for (const char* library : {"libqt6core6", "libx11-6", "libwayland-client0", "libxkbcommon0", "libstdc++6"}) {
        EXPECT_NE(fields->find(library), std::string::npos) << library << " missing in " << *fields;
    }

    // Extracts the package under scratch/root so that its files can be read.
    ASSERT_TRUE(Output("dpkg-deb -x \"" + deb.string() + "\" \"" + (out / "root").string() + "\"", out));
    // The autostart example of the idle start.
    const std::string autostart = test_support::ReadBytes(out / "root/usr/share/nuvo_k48/nuvo_k48-idle.desktop");
    ASSERT_NE(autostart.find("\nExec=nuvo_k48 --idle 600\n"), std::string::npos) << autostart;
    const SettingsPage page = ReadPage(out / "root/usr/share/xscreensaver/config/nuvo_k48.xml");
    EXPECT_EQ(page.name, "nuvo_k48");
    EXPECT_EQ(page.command, "--root");
    // Four controls are expected, in page order: the detail select, two sliders, then the boolean.
    ASSERT_EQ(page.controls.size(), 4u);

    // Each control's arguments reach the key it stands for, as the program reads them.
    const PageControl& detail = page.controls[0];
    EXPECT_EQ(detail.kind, "select");
    ASSERT_EQ(detail.options.size(), 3u);
    // The middle option's empty value stands for "sets no key", so the file's value stays.
    const std::vector<std::pair<std::string, std::string>> levels{{"細かい", "0"}, {"標準", ""}, {"粗い", "2"}};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        auto option = detail.options[i];
        EXPECT_EQ(option["_label"], levels[i].first);
        const auto settings = Settings(option["arg-set"]);
        if (levels[i].second.empty()) {
            EXPECT_TRUE(settings.empty()) << option["arg-set"];  // the default: the file's value
        } else {
            EXPECT_EQ(settings, (std::map<std::string, std::string>{{"Komakasa", levels[i].second}}));
        }
    }
    struct Slider {
        const char* key;
        const char* low;
        const char* high;
        const char* byDefault;
    };
    // The check below puts each slider's high value into its arg pattern: Speed 500 must give
    // {Speed: "500"}.
    const Slider sliders[] = {{"Speed", "0", "500", "350"}, {"Amp", "5", "35", "10"}};
    for (std::size_t i = 0; i < 2; ++i) {
        auto control = page.controls[1 + i];
        EXPECT_EQ(control.kind, "number");
        EXPECT_EQ(control.attributes["type"], "slider");
        EXPECT_EQ(control.attributes["low"], sliders[i].low);
        EXPECT_EQ(control.attributes["high"], sliders[i].high);
        EXPECT_EQ(control.attributes["default"], sliders[i].byDefault);
        EXPECT_EQ(Settings(WithValue(control.attributes["arg"], sliders[i].high)),
                  (std::map<std::string, std::string>{{sliders[i].key, sliders[i].high}}));
    }
    auto wave = page.controls[3];
    EXPECT_EQ(wave.kind, "boolean");
    EXPECT_EQ(wave.attributes["_label"], "縦波にする");
    // Ticking the box must set Tate to 1.
    EXPECT_EQ(Settings(wave.attributes["arg-set"]), (std::map<std::string, std::string>{{"Tate", "1"}}));
}

}  // namespace
}  // namespace nuvo::qt_test
