// Fuzzes the security template reader behind show-gpo (GptTmpl.inf,
// UTF-16LE) and the INF line reader under it: any bytes are read without a
// crash, a leak or undefined behaviour, and either refused with a reason on
// one line or read.
// - The lines read, written again with every key and field quoted, read
//   back to the same sections, lines and fields: quoting keeps any field.
// - Every service the template reader shows is a line of its section that
//   the line reader gives as name, start type, descriptor without a key.
// - The services read are written again; that template must read back to
//   the same settings, its lines give exactly their fields, and it writes
//   to the same bytes a second time.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/formats/gpo_format.h"
#include "cli/formats/inf_text.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

const char kTarget[] = "security_template_fuzz";

std::u16string Units(const std::string& bytes, std::size_t from) {
    std::u16string s;
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return s;
}

std::u16string Quoted(const std::u16string& s) {
    std::u16string out = u"\"";
    for (char16_t c : s) {
        out += c;
        if (c == u'"') out += u'"';
    }
    return out + u"\"";
}

std::u16string Rewritten(const qlcli::InfText& t) {
    std::u16string out;
    for (const qlcli::InfSection& s : t.sections) {
        out += u"[" + s.name + u"]\r\n";
        for (const qlcli::InfLine& l : s.lines) {
            if (l.hasKey) out += Quoted(l.key) + u"=";
            for (std::size_t i = 0; i < l.fields.size(); ++i) out += (i ? u"," : u"") + Quoted(l.fields[i]);
            out += u"\r\n";
        }
    }
    return out;
}

bool SameLines(const qlcli::InfText& a, const qlcli::InfText& b) {
    if (a.sections.size() != b.sections.size()) return false;
    for (std::size_t i = 0; i < a.sections.size(); ++i) {
        const qlcli::InfSection& x = a.sections[i];
        const qlcli::InfSection& y = b.sections[i];
        if (x.name != y.name || x.lines.size() != y.lines.size()) return false;
        for (std::size_t j = 0; j < x.lines.size(); ++j) {
            const qlcli::InfLine& p = x.lines[j];
            const qlcli::InfLine& q = y.lines[j];
            if (p.hasKey != q.hasKey || p.key != q.key || p.fields != q.fields) return false;
        }
    }
    return true;
}

qlcli::InfText Lines(const std::string& templateBytes) {
    qlcli::InfText t;
    std::size_t line = 0;
    std::string error;
    if (!qlcli::ReadInfText(Units(templateBytes, 2), &t, &line, &error)) {
        qlfuzz::Fail(kTarget, "a template the reader took has lines the line reader refuses", error);
    }
    return t;
}

bool SameAscii(const std::u16string& a, const char* b) {
    const std::string bb(b);
    if (a.size() != bb.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? static_cast<char16_t>(a[i] + 0x20) : a[i];
        const char y = bb[i] >= 'A' && bb[i] <= 'Z' ? static_cast<char>(bb[i] + 0x20) : bb[i];
        if (x != static_cast<unsigned char>(y)) return false;
    }
    return true;
}

// The service section's lines as name, start type and descriptor.
std::vector<std::u16string> ServiceFields(const qlcli::InfText& t) {
    std::vector<std::u16string> out;
    for (const qlcli::InfSection& s : t.sections) {
        if (!SameAscii(s.name, "Service General Setting")) continue;
        for (const qlcli::InfLine& l : s.lines) {
            if (l.hasKey || l.fields.size() != 3) qlfuzz::Fail(kTarget, "a service line is not three fields", "");
            for (const std::u16string& f : l.fields) out.push_back(f);
        }
    }
    return out;
}

std::vector<std::u16string> ServiceFields(const std::vector<qlcli::ServiceSetting>& list) {
    std::vector<std::u16string> out;
    for (const qlcli::ServiceSetting& s : list) {
        const std::string start = std::to_string(s.startType);
        for (const std::string& f : {s.name, start, s.acl}) out.emplace_back(f.begin(), f.end());
    }
    return out;
}

void CheckLineReader(const std::string& bytes) {
    const bool bom = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                     static_cast<unsigned char>(bytes[1]) == 0xFE;
    qlcli::InfText t;
    std::size_t line = 0;
    std::string error;
    if (!qlcli::ReadInfText(Units(bytes, bom ? 2 : 0), &t, &line, &error)) {
        if (!qlfuzz::OneLine(error)) qlfuzz::Fail(kTarget, "a refusal of the line reader is not one line", error);
        if (line == 0) qlfuzz::Fail(kTarget, "a refusal of the line reader names no line", error);
        return;
    }
    qlcli::InfText back;
    if (!qlcli::ReadInfText(Rewritten(t), &back, &line, &error)) {
        qlfuzz::Fail(kTarget, "the lines written quoted do not read back", error);
    }
    if (!SameLines(t, back)) qlfuzz::Fail(kTarget, "a key or field differs after quoting it", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qlcli;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckLineReader(bytes);
    std::vector<ServiceSetting> read;
    std::string error;
    if (!ReadSecurityTemplate(bytes, &read, &error)) {
        if (!qlfuzz::OneLine(error)) qlfuzz::Fail(kTarget, "a refusal is not one line", error);
        return 0;
    }
    for (const ServiceSetting& s : read) {
        const std::string problem = ServiceProblem(s);
        if (!problem.empty()) qlfuzz::Fail(kTarget, "a setting read is one a template cannot carry", problem);
    }
    // Start types are compared as written; the reader takes "04" as 4.
    std::vector<std::u16string> shown = ServiceFields(read), lines = ServiceFields(Lines(bytes));
    for (std::size_t i = 1; i < shown.size() && i < lines.size(); i += 3) {
        while (lines[i].size() > 1 && lines[i][0] == u'0') lines[i].erase(0, 1);
    }
    if (shown != lines) qlfuzz::Fail(kTarget, "a service shown is not what its line holds", std::to_string(read.size()));

    const std::string written = WriteSecurityTemplate(read);
    std::vector<ServiceSetting> back;
    if (!ReadSecurityTemplate(written, &back, &error)) qlfuzz::Fail(kTarget, "what was written does not read back", error);
    if (back != read) qlfuzz::Fail(kTarget, "a setting differs after writing and reading", std::to_string(back.size()));
    if (ServiceFields(Lines(written)) != ServiceFields(read)) {
        qlfuzz::Fail(kTarget, "a field written is not the field the line reader gives", "");
    }
    if (WriteSecurityTemplate(back) != written) qlfuzz::Fail(kTarget, "writing again gives other bytes", "");
    return 0;
}
