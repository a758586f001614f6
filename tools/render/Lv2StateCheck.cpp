#include "StateCheck.h"
#include "MessageText.h"
#include "StateParts.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <serd/serd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>

// An LV2 state as JUCE's host saves it: a Turtle document of a preset, whose state holds the
// instrument's state as a string in MemoryBlock text form (or, for a program preset, a program
// number). It is read by the LV2 library JUCE's host itself uses, as the host will read it.
namespace render
{
using namespace stateParts;

namespace
{
    // URIs to numbers, as a host's map feature gives them to lilv.
    class UriMap
    {
    public:
        LV2_URID_Map* feature() { return &map; }

        LV2_URID id (const std::string& uri)
        {
            const auto found = ids.find (uri);
            return found != ids.end() ? found->second : ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
        }

    private:
        static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
        {
            return static_cast<UriMap*> (handle)->id (uri);
        }

        std::map<std::string, LV2_URID> ids;
        LV2_URID_Map map { this, mapUri };
    };

    // lilv hands a state's properties only to an instance's state interface: this stands in
    // for the plug-in and keeps the two properties JUCE's wrapper restores from.
    struct Property
    {
        bool found = false;
        std::string value;
        std::uint32_t type = 0;
    };

    struct PropertyCatcher
    {
        LV2_URID programKey, stateKey;
        Property program, state;
    };

    LV2_State_Status catchProperties (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                                      std::uint32_t, const LV2_Feature* const*)
    {
        auto& catcher = *static_cast<PropertyCatcher*> (handle);
        for (auto [key, property] : { std::pair { catcher.programKey, &catcher.program }, std::pair { catcher.stateKey, &catcher.state } })
        {
            std::size_t size = 0;
            std::uint32_t type = 0, flags = 0;
            if (const auto* value = retrieve (state, key, &size, &type, &flags))
                *property = { true, std::string (static_cast<const char*> (value), size), type };
        }
        return LV2_STATE_SUCCESS;
    }

    const void* stateInterfaceOnly (const char* uri)
    {
        static const LV2_State_Interface stateInterface { nullptr, catchProperties };
        return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
    }

    // What the LV2 library prints to the standard error while it reads a state (a port without
    // a symbol, a URI it cannot map): it reads on past such faults, so they are caught here and
    // the state refused with the first of them.
    class CapturedErrors
    {
    public:
        CapturedErrors()
        {
            std::fflush (stderr);
            if (file != nullptr && saved >= 0)
                ::dup2 (::fileno (file), STDERR_FILENO);
        }

        ~CapturedErrors()
        {
            restore();
            if (file != nullptr)
                std::fclose (file);
        }

        // The first line printed, or an empty string.
        juce::String firstLine()
        {
            restore();
            if (file == nullptr)
                return {};
            std::rewind (file);
            char line[300] = {};
            if (std::fgets (line, sizeof (line), file) == nullptr)
                return {};
            // The library's lines read "function(): error: what".
            auto text = juce::String::fromUTF8 (line).trim();
            if (text.contains ("error: "))
                text = text.fromFirstOccurrenceOf ("error: ", false, false);
            return printable (text.length() > 160 ? text.substring (0, 160) + "..." : text);
        }

    private:
        void restore()
        {
            if (saved < 0)
                return;
            std::fflush (stderr);
            ::dup2 (saved, STDERR_FILENO);
            ::close (saved);
            saved = -1;
        }

        std::FILE* file = std::tmpfile();
        int saved = ::dup (STDERR_FILENO);
    };

    // Reads a Turtle document as the LV2 library's reader will: its syntax, and each prefixed
    // name expanded with the prefixes the document declares and those the library knows in
    // advance. The library reads on past an error and keeps what it found before it, which would
    // restore half a document; here the first error is kept.
    class TurtleCheck
    {
    public:
        // Where the text stops being Turtle that an LV2 host reads whole, or an empty string.
        static juce::String firstError (const char* text)
        {
            TurtleCheck check;
            auto* reader = serd_reader_new (SERD_TURTLE, &check, nullptr, setBase, setPrefix, expandNames, nullptr);
            serd_reader_set_error_sink (reader, keepError, &check);
            const auto status = serd_reader_read_string (reader, reinterpret_cast<const std::uint8_t*> (text));
            serd_reader_free (reader);
            if (status != SERD_SUCCESS && check.error.isEmpty())
                check.error = "not Turtle";
            return check.error;
        }

    private:
        TurtleCheck()
        {
            for (const auto& [name, uri] : { std::pair { "atom", LV2_ATOM_PREFIX }, { "lv2", LV2_CORE_PREFIX }, { "pset", LV2_PRESETS_PREFIX },
                                             { "rdf", LILV_NS_RDF }, { "rdfs", LILV_NS_RDFS }, { "state", LV2_STATE_PREFIX }, { "xsd", LILV_NS_XSD } })
                serd_env_set_prefix_from_strings (env, reinterpret_cast<const std::uint8_t*> (name), reinterpret_cast<const std::uint8_t*> (uri));
        }

        ~TurtleCheck() { serd_env_free (env); }

        static SerdStatus setBase (void* handle, const SerdNode* uri)
        {
            return serd_env_set_base_uri (static_cast<TurtleCheck*> (handle)->env, uri);
        }

        static SerdStatus setPrefix (void* handle, const SerdNode* name, const SerdNode* uri)
        {
            return serd_env_set_prefix (static_cast<TurtleCheck*> (handle)->env, name, uri);
        }

        static SerdStatus expandNames (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode* subject,
                                       const SerdNode* predicate, const SerdNode* object, const SerdNode* datatype, const SerdNode*)
        {
            auto& check = *static_cast<TurtleCheck*> (handle);
            for (const auto* node : { subject, predicate, object, datatype })
            {
                SerdChunk prefix {}, suffix {};
                if (node != nullptr && node->type == SERD_CURIE && serd_env_expand (check.env, node, &prefix, &suffix) != SERD_SUCCESS)
                {
                    if (check.error.isEmpty())
                        check.error = "an undeclared prefix in " + shortened (juce::String::fromUTF8 (reinterpret_cast<const char*> (node->buf), (int) node->n_bytes));
                    return SERD_ERR_BAD_CURIE;
                }
            }
            return SERD_SUCCESS;
        }

        static SerdStatus keepError (void* handle, const SerdError* error)
        {
            char text[200];
            va_list arguments;
            va_copy (arguments, *error->args);
            std::vsnprintf (text, sizeof (text), error->fmt, arguments);
            va_end (arguments);
            auto& check = *static_cast<TurtleCheck*> (handle);
            if (check.error.isEmpty())
                check.error = "line " + juce::String (error->line) + ", column " + juce::String (error->col) + ": "
                              + juce::String (text).trim();
            return SERD_SUCCESS;
        }

        SerdEnv* env = serd_env_new (nullptr);
        juce::String error;
    };
}

CheckedState checkLv2State (const std::string& text, const juce::String& plugin, int numPrograms)
{
    // The host hands lilv the text up to its first zero byte.
    const std::string document (text.c_str());
    if (auto error = TurtleCheck::firstError (document.c_str()); error.isNotEmpty())
        return failure ("is not Turtle that an LV2 host can read (" + error + ")");

    UriMap uris;
    CapturedErrors libraryErrors;
    auto* world = lilv_world_new();
    auto* state = lilv_state_new_from_string (world, uris.feature(), document.c_str());
    PropertyCatcher catcher { uris.id ((plugin + ":Program").toStdString()), uris.id ((plugin + ":StateString").toStdString()), {}, {} };
    juce::String appliesTo;
    if (state != nullptr)
    {
        appliesTo = lilv_node_as_uri (lilv_state_get_plugin_uri (state));
        if (appliesTo == plugin)
        {
            LV2_Descriptor standIn {};
            standIn.URI = "urn:vemra-render:state-check";
            standIn.extension_data = stateInterfaceOnly;
            LilvInstance instance { &standIn, &catcher, nullptr };
            lilv_state_restore (state, &instance, nullptr, nullptr, 0, nullptr);
        }
        lilv_state_free (state);
    }
    lilv_world_free (world);

    if (const auto complaint = libraryErrors.firstLine(); complaint.isNotEmpty())
        return failure ("is not a state that an LV2 host reads whole (" + complaint + ")");
    if (state == nullptr)
        return failure ("is not a state that an LV2 host can read (the LV2 library finds no preset in it)");
    if (appliesTo != plugin)
        return failure ("is a state of the LV2 plug-in <" + shortened (appliesTo) + ">, not of <" + plugin + ">");

    // JUCE's wrapper takes a program number first, when there is one of the right type, and then
    // ignores the rest; otherwise the state string.
    const auto intType = uris.id (LV2_ATOM__Int), stringType = uris.id (LV2_ATOM__String);
    if (catcher.program.found && catcher.program.type == intType && catcher.program.value.size() == sizeof (std::int32_t))
    {
        std::int32_t program = 0;
        std::memcpy (&program, catcher.program.value.data(), sizeof (program));
        if (program < 0 || program >= numPrograms)
            return failure ("names program " + juce::String (program) + "; the instrument's programs are 0 to " + juce::String (numPrograms - 1));
        return { juce::MemoryBlock (text.data(), text.size()), {} };
    }

    if (! catcher.state.found)
        return failure ("holds no state of the instrument");
    if (catcher.state.type != stringType)
        return failure ("is damaged: the instrument's state in it is not a string");
    const auto& stored = catcher.state.value;
    const auto data = decodeBlockText (std::string_view (stored).substr (0, stored.find ('\0')));
    if (! data)
        return failure ("is damaged: the length of the instrument's state does not match its data");
    if (auto error = checkInstrumentState (*data); error.isNotEmpty())
        return failure (error);
    return { juce::MemoryBlock (text.data(), text.size()), {} };
}

} // namespace render
