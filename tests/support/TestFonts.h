#pragma once

// The face that text is laid out in during a test run. A test program measures text in one named face, never
// in the machine's default, which differs from desktop to desktop (DejaVu Sans on a plain Debian, Noto Sans once
// its fonts are installed, Cantarell under GNOME): a private fontconfig file, made before the application object,
// puts the chosen face first for sans-serif and otherwise keeps the system's set-up. HALVEX_TEST_FONT names
// another face for a run of its own (see fontMatrix).

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace halvex::test {

// The desktop faces that text must fit in; Debian packages each of them.
inline constexpr std::array<const char*, 4> commonDesktopFonts{ "DejaVu Sans", "Noto Sans", "Cantarell",
    "Liberation Sans" };

// The face this run lays text out in.
inline std::string fontUnderTest()
{
    const char* chosen = std::getenv("HALVEX_TEST_FONT");
    return chosen && *chosen ? chosen : "DejaVu Sans";
}

// Writes the fontconfig file and points FONTCONFIG_FILE at it for as long as it lives.
class PinnedFont {
public:
    PinnedFont()
    {
        char folder[] = "/tmp/halvex-fonts-XXXXXX";
        if (!::mkdtemp(folder))
            return;
        m_folder = folder;
        m_file = m_folder + "/fonts.conf";
        std::FILE* out = std::fopen(m_file.c_str(), "w");
        if (!out)
            return;
        const std::string face = fontUnderTest();
        // The rules come before the system's, so that the face stands ahead of the ones they prefer: for a
        // request that names no family (the application's default font) and for the names of sans-serif. Serif
        // and monospaced text keep the faces a plain Debian has.
        std::fprintf(out,
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
            "  <match target=\"pattern\">\n"
            "    <test qual=\"all\" name=\"family\" compare=\"eq\"><string></string></test>\n"
            "    <edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>%s</string></edit>\n"
            "  </match>\n",
            face.c_str());
        for (const char* generic : { "sans-serif", "sans", "sans serif" })
            std::fprintf(out,
                "  <alias binding=\"strong\"><family>%s</family><prefer><family>%s</family></prefer></alias>\n",
                generic, face.c_str());
        std::fprintf(out,
            "  <alias binding=\"strong\"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>\n"
            "  <alias binding=\"strong\"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer>"
            "</alias>\n"
            "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n</fontconfig>\n");
        std::fclose(out);
        ::setenv("FONTCONFIG_FILE", m_file.c_str(), 1);
    }
    ~PinnedFont()
    {
        if (!m_file.empty())
            std::remove(m_file.c_str());
        if (!m_folder.empty())
            ::rmdir(m_folder.c_str());
    }
    PinnedFont(const PinnedFont&) = delete;
    PinnedFont& operator=(const PinnedFont&) = delete;

private:
    std::string m_folder;
    std::string m_file;
};

} // namespace halvex::test
