// The program's texts in the user's language: Russian (the texts as written
// in the sources, UTF-8) unless the locale asks for English, which the
// catalogue po/en.po gives (GNU gettext, glibc's libintl).
//
// A text is written in Russian and passed through tr() where it is shown; a
// text kept in a table is marked N_() there and passed through tr() where it is
// shown. Numbers stay outside a text: format strings ("%.2f мм") go through
// tr() and are filled afterwards (i18n::format).
#pragma once

#include <string>

// Marks a text for the catalogue (xgettext keyword) without translating it.
#define N_(text) text

namespace i18n {

// Reads the locale (LC_MESSAGES and LANGUAGE) once. tr() calls it itself on
// the first text; the command line calls it before a computation's threads
// start, since it may set LANGUAGE (see tr.cpp).
void init();

// The text in the chosen language: the catalogue's English for an English
// locale, the Russian text otherwise (and for a text the catalogue lacks).
__attribute__((format_arg(1))) const char* tr(const char* russian);

// A text with a count: Russian has three forms (1 плата, 2 платы, 5 плат),
// English two; `one` is the catalogue's msgid, `many` its plural.
__attribute__((format_arg(1))) __attribute__((format_arg(3))) const char* trn(
    const char* one, const char* few, const char* many, unsigned long n);

// printf into a std::string, for a translated format.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...);

// Off: tr() gives the Russian text whatever the locale; the full-screen form
// runs so (its screens and files are the classic Russian ones).
void set_enabled(bool on);
bool enabled();

// True when tr() gives English (the catalogue was found and the locale asks for it).
bool english();

// The folder the catalogue was taken from ("" if none was found): the
// environment's LORVEXAD_LOCALEDIR, else share/locale beside the installed
// program (../share/locale from its folder), else the build tree's.
std::string catalogue_dir();

// Russian plural form of n: 0 one (1, 21, ...), 1 few (2-4, 22-24, ...), 2 many.
int russian_plural(unsigned long n);

}  // namespace i18n
