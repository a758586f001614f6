#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <string_view>

namespace vemra
{
    // Reads a saved state: JUCE's binary framing (a magic number, the text's length, the text)
    // around an XML document, as AudioProcessor::copyXmlToBinary writes it. Returns the document
    // as a tree (the root element's tag, attributes as text, child elements in order), or an
    // invalid tree when the blob cannot be read.
    //
    // This reader stands in for JUCE's XML reader, which a damaged or hostile project can make
    // loop for ever, read past its buffer or overflow an integer. It reads in one pass, in time
    // linear in the text, to a bounded depth, and understands exactly what a saved state needs:
    // elements, attributes, character and the five predefined entities, comments, processing
    // instructions and CDATA sections. A document type declaration is refused, since no saved
    // state has one; so are text that is not strict UTF-8, names that are not XML names and
    // anything that is not well-formed.
    juce::ValueTree readStateBlob (const void* data, int sizeInBytes);

    // The same for the XML text alone.
    juce::ValueTree readStateDocument (std::string_view text);

    // The number at the start of a stored value, read as JUCE's writer wrote it and as leniently
    // as its reader read it (leading blanks, a plus sign, text after the number), but without its
    // text-to-number code, whose exponent overflows on a long run of digits. A number too large
    // for a double becomes an infinity of its sign; text that starts with no number gives none.
    std::optional<double> storedNumber (const juce::String& stored);
}
