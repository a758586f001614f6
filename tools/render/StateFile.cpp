#include "StateFile.h"

#include "StateReader.h"

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

namespace render
{
namespace
{
    constexpr std::string_view rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
    constexpr std::string_view presetClass = "http://lv2plug.in/ns/ext/presets#Preset";
    constexpr std::string_view appliesTo = "http://lv2plug.in/ns/lv2core#appliesTo";

    // The prefixes an LV2 host knows before it reads a state document.
    std::map<std::string, std::string, std::less<>> hostPrefixes()
    {
        return { { "atom", "http://lv2plug.in/ns/ext/atom#" },
                 { "lv2", "http://lv2plug.in/ns/lv2core#" },
                 { "pset", "http://lv2plug.in/ns/ext/presets#" },
                 { "rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#" },
                 { "rdfs", "http://www.w3.org/2000/01/rdf-schema#" },
                 { "state", "http://lv2plug.in/ns/ext/state#" },
                 { "xsd", "http://www.w3.org/2001/XMLSchema#" } };
    }

    struct Token
    {
        enum class Kind { iri, word, literal, punctuation };
        Kind kind;
        std::string_view text;     // an IRI without its brackets; a literal's quotes are dropped
    };

    // Turtle's tokens, as far as finding a preset needs them: IRIs, prefixed names and other
    // bare words, string literals in their four quotings (content skipped), and punctuation.
    // Comments and white space go. False for text that is not Turtle.
    bool tokenise (std::string_view text, std::vector<Token>& tokens)
    {
        constexpr std::string_view delimiters = "<>\"'{}[](),;#^ \t\r\n";
        const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        std::size_t i = 0;

        while (i < text.size())
        {
            const char c = text[i];
            if (isSpace (c))
            {
                ++i;
            }
            else if (c == '#')
            {
                const auto end = text.find ('\n', i);
                i = end == std::string_view::npos ? text.size() : end + 1;
            }
            else if (c == '<')
            {
                const auto end = text.find_first_of ("> \t\r\n<\"", i + 1);
                if (end == std::string_view::npos || text[end] != '>')
                    return false;
                tokens.push_back ({ Token::Kind::iri, text.substr (i + 1, end - i - 1) });
                i = end + 1;
            }
            else if (c == '"' || c == '\'')
            {
                const bool longString = text.substr (i, 3) == std::string (3, c);
                const std::size_t start = i + (longString ? 3 : 1);
                std::size_t j = start;
                for (;; ++j)
                {
                    if (j >= text.size() || (! longString && (text[j] == '\n' || text[j] == '\r')))
                        return false;
                    if (text[j] == '\\')
                        ++j;
                    else if (text[j] == c && (! longString || text.substr (j, 3) == std::string (3, c)))
                        break;
                }
                tokens.push_back ({ Token::Kind::literal, text.substr (start, j - start) });
                i = j + (longString ? 3 : 1);
            }
            else if (text.substr (i, 2) == "^^")
            {
                tokens.push_back ({ Token::Kind::punctuation, text.substr (i, 2) });
                i += 2;
            }
            else if (std::string_view (".;,[]()").find (c) != std::string_view::npos)
            {
                tokens.push_back ({ Token::Kind::punctuation, text.substr (i, 1) });
                ++i;
            }
            else
            {
                // A word runs to a delimiter; a full stop belongs to it only inside (as in 0.5
                // or a name with a dot), since at its end it closes the statement.
                std::size_t j = i;
                while (j < text.size() && delimiters.find (text[j]) == std::string_view::npos
                       && (text[j] != '.' || (j + 1 < text.size() && delimiters.find (text[j + 1]) == std::string_view::npos
                                              && text[j + 1] != '.')))
                    ++j;
                if (j == i || text.substr (i, j - i).find ('\0') != std::string_view::npos)
                    return false;
                tokens.push_back ({ Token::Kind::word, text.substr (i, j - i) });
                i = j;
            }
        }
        return true;
    }

    bool isPunctuation (const Token& token, std::string_view mark)
    {
        return token.kind == Token::Kind::punctuation && token.text == mark;
    }

    // Reads the statements of a token list and keeps those whose subject, predicate and object
    // are all IRIs (or blank node labels as subjects); literals, nested blank nodes and
    // collections are passed over.
    class StatementReader
    {
    public:
        struct Triple
        {
            std::string subject, predicate, object;
        };

        explicit StatementReader (const std::vector<Token>& t) : tokens (t) {}

        bool read()
        {
            while (position < tokens.size())
            {
                const auto outcome = directive();
                if (outcome == Outcome::bad || (outcome == Outcome::none && ! statement()))
                    return false;
            }
            return true;
        }

        std::vector<Triple> triples;

    private:
        enum class Outcome { none, read, bad };

        const std::vector<Token>& tokens;
        std::size_t position = 0;
        std::map<std::string, std::string, std::less<>> prefixes = hostPrefixes();

        const Token* take()
        {
            return position < tokens.size() ? &tokens[position++] : nullptr;
        }

        const Token* peek() const
        {
            return position < tokens.size() ? &tokens[position] : nullptr;
        }

        bool takePunctuation (std::string_view mark)
        {
            const auto* token = peek();
            if (token == nullptr || ! isPunctuation (*token, mark))
                return false;
            ++position;
            return true;
        }

        // @prefix NAME: <IRI> . and @base <IRI> . or their SPARQL spellings, without the stop.
        Outcome directive()
        {
            const auto* keyword = peek();
            if (keyword == nullptr || keyword->kind != Token::Kind::word)
                return Outcome::none;
            const juce::String word (keyword->text.data(), keyword->text.size());
            const bool sparql = word.equalsIgnoreCase ("prefix") || word.equalsIgnoreCase ("base");
            if (! sparql && word != "@prefix" && word != "@base")
                return Outcome::none;
            ++position;

            std::string name;
            if (word.endsWithIgnoreCase ("prefix"))
            {
                const auto* label = take();
                if (label == nullptr || label->kind != Token::Kind::word || label->text.back() != ':')
                    return Outcome::bad;
                name = label->text.substr (0, label->text.size() - 1);
            }
            const auto* iri = take();
            if (iri == nullptr || iri->kind != Token::Kind::iri || (! sparql && ! takePunctuation (".")))
                return Outcome::bad;
            if (word.endsWithIgnoreCase ("prefix"))
                prefixes[name] = std::string (iri->text);
            return Outcome::read;
        }

        // A term as an IRI (prefixed names expanded), a blank node's label, or an empty string
        // for anything else that is a term. False for what is no term or an unknown prefix.
        bool term (std::string& iri)
        {
            iri.clear();
            const auto* token = take();
            if (token == nullptr)
                return false;

            switch (token->kind)
            {
                case Token::Kind::iri:
                    iri = token->text;
                    return true;

                case Token::Kind::literal:
                {
                    // A language tag or a datatype may follow.
                    const auto* next = peek();
                    if (next != nullptr && next->kind == Token::Kind::word && next->text.front() == '@')
                        ++position;
                    else if (takePunctuation ("^^"))
                    {
                        // A datatype is an IRI, never another literal: a chain of them would
                        // recurse as deep as it is long.
                        const auto* datatype = peek();
                        if (datatype == nullptr || (datatype->kind != Token::Kind::iri && datatype->kind != Token::Kind::word))
                            return false;
                        std::string ignored;
                        return term (ignored);
                    }
                    return true;
                }

                case Token::Kind::punctuation:
                    if (token->text == "[" || token->text == "(")
                        return skipNested (token->text == "[" ? "]" : ")");
                    return false;

                case Token::Kind::word:
                {
                    const auto colon = token->text.find (':');
                    if (colon == std::string_view::npos)
                        return true;     // a number, true or false
                    const auto prefix = token->text.substr (0, colon);
                    if (prefix == "_")
                    {
                        iri = token->text;
                        return true;
                    }
                    const auto found = prefixes.find (prefix);
                    if (found == prefixes.end())
                        return false;
                    iri = found->second + std::string (token->text.substr (colon + 1));
                    return true;
                }
            }
            return false;
        }

        // Blank nodes and collections nest a few levels in any state a host writes. The LV2
        // library's Turtle reader recurses once a level, so a deeper document is no state.
        static constexpr int maxNesting = 32;

        bool skipNested (std::string_view closing)
        {
            int depth = 1;
            while (const auto* token = take())
            {
                if (isPunctuation (*token, "[") || isPunctuation (*token, "("))
                {
                    if (++depth > maxNesting)
                        return false;
                }
                else if ((isPunctuation (*token, "]") || isPunctuation (*token, ")")) && --depth == 0)
                    return token->text == closing;
            }
            return false;
        }

        bool statement()
        {
            std::string subject;
            const bool blankSubject = peek() != nullptr && isPunctuation (*peek(), "[");
            if (! term (subject))
                return false;
            if (blankSubject && takePunctuation ("."))
                return true;

            for (;;)
            {
                std::string predicate;
                const auto* verb = peek();
                if (verb != nullptr && verb->kind == Token::Kind::word && verb->text == "a")
                {
                    ++position;
                    predicate = rdfType;
                }
                else if (! term (predicate) || predicate.empty())
                    return false;

                for (;;)
                {
                    std::string object;
                    if (! term (object))
                        return false;
                    if (! subject.empty() && ! object.empty())
                        triples.push_back ({ subject, predicate, object });
                    if (! takePunctuation (","))
                        break;
                }

                if (takePunctuation ("."))
                    return true;
                if (! takePunctuation (";"))
                    return false;
                while (takePunctuation (";"))
                    ;
                if (takePunctuation ("."))
                    return true;
            }
        }
    };
}

juce::String presetPluginInTurtle (std::string_view text)
{
    std::vector<Token> tokens;
    if (! tokenise (text, tokens))
        return {};

    StatementReader reader (tokens);
    if (! reader.read())
        return {};

    for (const auto& typed : reader.triples)
        if (typed.predicate == rdfType && typed.object == presetClass)
            for (const auto& applied : reader.triples)
                if (applied.subject == typed.subject && applied.predicate == appliesTo)
                    return juce::String::fromUTF8 (applied.object.data(), (int) applied.object.size());
    return {};
}

SavedStateKind identifySavedState (std::string_view data)
{
    // The plug-in's bounded reader, not JUCE's: this is the first look at a file the user named.
    const auto framed = vemra::readStateBlob (data.data(), (int) std::min<std::size_t> (data.size(), INT_MAX));
    if (framed.isValid())
        return { framed.hasType ("VST3PluginState") ? SavedStateKind::Format::vst3 : SavedStateKind::Format::instrument, {} };

    const auto plugin = presetPluginInTurtle (data);
    if (plugin.isNotEmpty())
        return { SavedStateKind::Format::lv2, plugin };
    return {};
}

} // namespace render
