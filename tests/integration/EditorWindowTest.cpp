#include "HostFixture.h"
#include "HostWindow.h"
#include "MessageLoop.h"
#include "ScreenCapture.h"

#include <atomic>
#include <functional>
#include <thread>

// The editor as a host shows it: the built bundle loaded through JUCE's VST3 hosting, its editor
// embedded in a host window on a real X display (the test runs under xvfb-run), while another
// thread renders audio as a host's audio thread does. What the test checks is what the X server
// shows, grabbed from the screen. Every wait polls with a generous limit instead of sleeping a
// fixed time, so a loaded machine makes the test slower, not red.
namespace
{
    // The host window's own colour, which no part of the panel uses: a pixel of it on screen
    // is a part of the window the editor left uncovered.
    constexpr std::uint32_t hostColour = 0xff00ff;
    constexpr double waitLimitSeconds = 60.0;

    // Pumps the host's message loop until `done` holds or the limit has passed.
    template <typename Condition>
    bool waitFor (Condition done)
    {
        return hostTest::waitFor (done, waitLimitSeconds);
    }

    using hostTest::HostWindow;

    // Renders 512-sample blocks with a changing chord on its own thread until destroyed, and
    // counts blocks and samples that are not finite or outside the limiter's range.
    class AudioThread
    {
    public:
        explicit AudioThread (juce::AudioPluginInstance& instance)
            : thread ([this, &instance] { run (instance); }) {}

        ~AudioThread()
        {
            stop = true;
            thread.join();
        }

        std::atomic<int> blocks { 0 };
        std::atomic<int> badSamples { 0 };

    private:
        void run (juce::AudioPluginInstance& instance)
        {
            juce::AudioBuffer<float> buffer (2, hostTest::blockSize);
            juce::MidiBuffer midi;
            for (int block = 0; ! stop; ++block)
            {
                midi.clear();
                const int note = 48 + (block / 40) % 12;
                if (block % 40 == 0)
                    for (int offset : { 0, 4, 7 })
                        midi.addEvent (juce::MidiMessage::noteOn (1, note + offset, (juce::uint8) 100), 0);
                if (block % 40 == 30)
                    for (int offset : { 0, 4, 7 })
                        midi.addEvent (juce::MidiMessage::noteOff (1, note + offset), 0);

                buffer.clear();
                instance.processBlock (buffer, midi);
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (! (std::abs (buffer.getSample (c, i)) < 1.0f))
                            ++badSamples;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        std::atomic<bool> stop { false };
        std::thread thread;
    };

    // Average brightness of a grid of cells over a rectangle of a picture, for comparing the
    // screen with the panel picture at a resolution that forgives scaling and JPEG differences.
    std::vector<double> cellBrightness (const std::function<std::uint32_t (int, int)>& pixel,
                                        juce::Rectangle<int> area, int columns, int rows)
    {
        std::vector<double> cells;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
            {
                const int x0 = area.getX() + area.getWidth() * column / columns;
                const int x1 = area.getX() + area.getWidth() * (column + 1) / columns;
                const int y0 = area.getY() + area.getHeight() * row / rows;
                const int y1 = area.getY() + area.getHeight() * (row + 1) / rows;
                double sum = 0.0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                    {
                        const auto rgb = pixel (x, y);
                        sum += 0.299 * ((rgb >> 16) & 0xff) + 0.587 * ((rgb >> 8) & 0xff) + 0.114 * (rgb & 0xff);
                    }
                cells.push_back (sum / (double) ((x1 - x0) * (y1 - y0)));
            }
        return cells;
    }

    // What one look at the screen found about a window of the given size.
    struct Look
    {
        int uncoveredPixels = -1;     // pixels in the host window's colour
        int blankCells = -1;          // 20 x 20 pixel cells of nothing but black, as never drawn
        double panelLikeness = 0.0;   // share of the panel area's cells as bright as the picture's
    };

    // Writes a grabbed picture as a PNG beside the test program, for looking at a failure.
    void keep (const screenCapture::Picture& shot, const juce::String& name)
    {
        juce::Image image (juce::Image::RGB, shot.width, shot.height, false);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                image.setPixelAt (x, y, juce::Colour (0xff000000 | shot.at (x, y)));

        const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    Look lookAt (int width, int height, const juce::Image& panelPicture, bool keepPicture = false)
    {
        Look look;
        const auto shot = screenCapture::grab (0, 0, width, height);
        if (shot.rgb.empty())
            return look;
        if (keepPicture)
            keep (shot, "editor-window-" + juce::String (width) + "x" + juce::String (height) + ".png");

        look.uncoveredPixels = 0;
        for (const auto rgb : shot.rgb)
            look.uncoveredPixels += rgb == hostColour ? 1 : 0;

        look.blankCells = 0;
        constexpr int cell = 20;
        for (int y = 0; y + cell <= height; y += cell)
            for (int x = 0; x + cell <= width; x += cell)
            {
                bool black = true;
                for (int j = y; j < y + cell && black; ++j)
                    for (int i = x; i < x + cell && black; ++i)
                        black = shot.at (i, j) == 0;
                look.blankCells += black ? 1 : 0;
            }

        // The panel picture covers the design rectangle (0, 44) to (1000, 604).
        const float scale = (float) width / 1000.0f;
        const auto panelArea = juce::Rectangle<float> (0.0f, 44.0f, 1000.0f, 560.0f).transformedBy (
                                   juce::AffineTransform::scale (scale)).toNearestInt();
        constexpr int columns = 40, rows = 22;
        const auto onScreen = cellBrightness ([&] (int x, int y) { return shot.at (x, y); }, panelArea, columns, rows);
        const auto expected = cellBrightness ([&] (int x, int y) { return (std::uint32_t) panelPicture.getPixelAt (x, y).getARGB() & 0xffffffu; },
                                              panelPicture.getBounds(), columns, rows);
        // Knobs, faders and buttons cover part of the picture; the rest must match it.
        int alike = 0;
        for (std::size_t i = 0; i < onScreen.size(); ++i)
            alike += std::abs (onScreen[i] - expected[i]) < 16.0 ? 1 : 0;
        look.panelLikeness = (double) alike / (double) onScreen.size();
        return look;
    }

    // The panel drawn in full: nothing of the host window shows through, no flat empty patch,
    // and the panel area looks like the panel picture.
    bool showsThePanel (const Look& look)
    {
        return look.uncoveredPixels == 0 && look.blankCells == 0 && look.panelLikeness > 0.75;
    }

    std::string describe (const Look& look)
    {
        return "uncovered pixels " + std::to_string (look.uncoveredPixels) + ", black cells "
               + std::to_string (look.blankCells) + ", likeness to the panel picture "
               + std::to_string (look.panelLikeness);
    }
}

TEST (EditorWindow, OpensResizesClosesAndReopensWhileAudioRenders)
{
    const auto panelFile = hostTest::builtBundle().getChildFile ("Contents/Resources/RodiZuzuvez/Panel.jpg");
    const auto panelPicture = juce::ImageFileFormat::loadFrom (panelFile);
    ASSERT_TRUE (panelPicture.isValid()) << panelFile.getFullPathName();

    auto instance = hostTest::loadPrepared();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    AudioThread audio (*instance);

    for (int opening = 1; opening <= 2; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        auto window = std::make_unique<HostWindow> (std::unique_ptr<juce::AudioProcessorEditor> (instance->createEditor()), hostColour);
        auto& editor = *window->editor;

        // Every opening starts at the default size.
        EXPECT_EQ (editor.getWidth(), 1000);
        EXPECT_EQ (editor.getHeight(), 700);

        struct Size { int width, height; };
        for (const Size size : { Size { 1000, 700 }, Size { 850, 595 }, Size { 1500, 1050 }, Size { 1200, 840 } })
        {
            SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
            editor.setSize (size.width, size.height);

            Look look;
            const bool shown = waitFor ([&]
            {
                if (editor.getWidth() != size.width || editor.getHeight() != size.height
                    || window->getWidth() != size.width || window->getHeight() != size.height)
                    return false;
                look = lookAt (size.width, size.height, panelPicture);
                return showsThePanel (look);
            });
            if (! shown)
                lookAt (size.width, size.height, panelPicture, true);
            EXPECT_TRUE (shown) << "window " << window->getWidth() << " x " << window->getHeight() << ", editor "
                                << editor.getWidth() << " x " << editor.getHeight() << "; " << describe (look);
        }

        // Sizes off the panel's ratio or outside its limits are brought back to it.
        for (const Size size : { Size { 2000, 900 }, Size { 600, 600 } })
        {
            editor.setSize (size.width, size.height);
            const auto onRatio = [&]
            {
                const int w = editor.getWidth(), h = editor.getHeight();
                return w >= 850 && w <= 1500 && std::abs (h * 1000 - w * 700) <= 1000;
            };
            EXPECT_TRUE (waitFor (onRatio)) << editor.getWidth() << " x " << editor.getHeight();
        }

        const int blocksBefore = audio.blocks;
        window.reset();
        EXPECT_TRUE (waitFor ([&] { return audio.blocks > blocksBefore + 10; })) << "the audio thread stalled";
    }

    EXPECT_EQ (audio.badSamples, 0);
}

int main (int argc, char** argv)
{
    // This thread is the host's message thread; the windows need the display xvfb-run provides,
    // which has no window manager.
    if (! screenCapture::declareWindowManagerAtoms())
    {
        std::fprintf (stderr, "editor_window_tests: no X display (run it on a virtual display: tests/support/on-virtual-display)\n");
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
