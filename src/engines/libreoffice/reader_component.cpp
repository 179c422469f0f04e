// The library the worker loads: one component whose XJob::execute() reads
// the deck, or draws one of its pages, in the worker's own process (see
// reader_component.h).

#include "engines/libreoffice/reader_component.h"

#include "engines/libreoffice/deck_wire.h"
#include "engines/libreoffice/page_reader.h"
#include "engines/libreoffice/uno_text.h"

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/drawing/GraphicExportFilter.hpp>
#include <com/sun/star/io/IOException.hpp>
#include <com/sun/star/io/XOutputStream.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/task/XJob.hpp>
#include <cppuhelper/factory.hxx>
#include <cppuhelper/implbase1.hxx>
#include <cppuhelper/implbase2.hxx>
#include <cppuhelper/implementationentry.hxx>
#include <cppuhelper/supportsservice.hxx>
#include <osl/file.hxx>

#include <exception>
#include <utility>

namespace velloran::libreoffice {
namespace {

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::Sequence;

// Names the single service the reader offers; both getSupportedServiceNames() and the kEntries
// table use this list, so the factory and the object report the same services.
Sequence<rtl::OUString> readerServices() {
    const rtl::OUString job("com.sun.star.task.Job");
    return Sequence<rtl::OUString>(&job, 1);
}

// The name that component_getFactory matches a request against through kEntries, and that
// loadInWorkerReader passes to the shared-library loader.
rtl::OUString readerName() {
    return rtl::OUString::createFromAscii(kReaderImplementation);
}

// A new file written as the filter hands over its bytes.
class FileOutput : public cppu::WeakImplHelper1<css::io::XOutputStream> {
public:
    // Opens the target for writing before the filter starts, so a file that cannot be created
    // fails draw() with an IOException instead of a failed export.
    explicit FileOutput(const rtl::OUString &url) : m_file(url) {
        osl::File::remove(url); // a drawing left behind by a failed export
        if (m_file.open(osl_File_OpenFlag_Write | osl_File_OpenFlag_Create) !=
            osl::FileBase::E_None)
            throw css::io::IOException("the drawing could not be created: " + url);
    }
    // Closes the file only if closeOutput() has not closed it already; any error from this close
    // is dropped.
    ~FileOutput() override {
        if (m_open)
            m_file.close();
    }

    // Writes in a loop because one write may take fewer bytes than asked: for 10 bytes, a write of
    // 6 leaves 4 for the next pass. A write of zero bytes, a failed write, or a write after close
    // throws rather than looping forever.
    void SAL_CALL writeBytes(const Sequence<sal_Int8> &data) override {
        const sal_Int8 *bytes = data.getConstArray();
        sal_uInt64 left = sal_uInt64(data.getLength());
        while (left > 0) {
            sal_uInt64 written = 0;
            if (!m_open || m_file.write(bytes, left, written) != osl::FileBase::E_None ||
                written == 0)
                throw css::io::IOException("the drawing could not be written", *this);
            bytes += written;
            left -= written;
        }
    }
    // Nothing is buffered here: every writeBytes() call goes straight to the file.
    void SAL_CALL flush() override {}
    // The filter closes the stream itself; the caller closes it again in
    // case it did not.
    void SAL_CALL closeOutput() override {
        // std::exchange makes a second close do nothing, so the filter and draw() can both call
        // it. Only the first close can throw.
        if (std::exchange(m_open, false) && m_file.close() != osl::FileBase::E_None)
            throw css::io::IOException("the drawing could not be written", *this);
    }

private:
    osl::File m_file;
    // Starts true because the constructor throws when the open fails.
    bool m_open = true;
};

// A UNO job with two modes, chosen by its arguments: read the whole deck, or draw one page.
// XServiceInfo answers with the names that kEntries also registers.
class InWorkerDeckReader : public cppu::WeakImplHelper2<css::task::XJob, css::lang::XServiceInfo> {
public:
    explicit InWorkerDeckReader(Reference<css::uno::XComponentContext> context)
        : m_context(std::move(context)) {}

    // Unknown argument names are ignored. A missing argument keeps its default: a null reference,
    // an empty URL or a size of 0.
    css::uno::Any SAL_CALL execute(const Sequence<css::beans::NamedValue> &arguments) override {
        Reference<css::lang::XComponent> document, page;
        rtl::OUString url;
        sal_Int32 width = 0, height = 0;
        for (const auto &argument : arguments) {
            if (argument.Name.equalsAscii(kReaderDocumentArgument))
                argument.Value >>= document;
            else if (argument.Name.equalsAscii(kDrawPageArgument))
                argument.Value >>= page;
            else if (argument.Name.equalsAscii(kDrawUrlArgument))
                argument.Value >>= url;
            else if (argument.Name.equalsAscii(kDrawWidthArgument))
                argument.Value >>= width;
            else if (argument.Name.equalsAscii(kDrawHeightArgument))
                argument.Value >>= height;
        }
        // "Page" takes precedence over "Document", so a call that carries both draws and does not
        // read.
        if (page.is())
            return css::uno::Any(draw(page, url, width, height));
        if (!document.is())
            throw css::lang::IllegalArgumentException("no document to read", *this, 0);
        std::vector<std::uint8_t> bytes;
        try {
            // The deck is serialised with encodeDeck(); readInWorker on the caller's side turns
            // the bytes back into a Deck with decodeDeck().
            bytes = encodeDeck(readDeck(document));
        } catch (const std::exception &e) {
            // Only UNO exceptions cross the bridge; this one carries the same
            // text as the remote read's.
            throw css::uno::Exception(toOUString(e.what()), *this);
        }
        // The byte count is cast to sal_Int32, the length type of a UNO sequence.
        return css::uno::Any(Sequence<sal_Int8>(reinterpret_cast<const sal_Int8 *>(bytes.data()),
                                                sal_Int32(bytes.size())));
    }

    rtl::OUString SAL_CALL getImplementationName() override { return readerName(); }
    sal_Bool SAL_CALL supportsService(const rtl::OUString &name) override {
        return cppu::supportsService(this, name);
    }
    Sequence<rtl::OUString> SAL_CALL getSupportedServiceNames() override {
        return readerServices();
    }

private:
    bool draw(const Reference<css::lang::XComponent> &page, const rtl::OUString &url,
              sal_Int32 width, sal_Int32 height) {
        // A zero or negative size, or an empty URL, is refused before any file is created.
        if (url.isEmpty() || width <= 0 || height <= 0)
            throw css::lang::IllegalArgumentException("no drawing to make", *this, 0);
        // A filter per page: one kept would hold on to a page of a document
        // that has since been closed.
        const auto filter = css::drawing::GraphicExportFilter::create(m_context);
        // The size goes to the filter as FilterData; renderSlides passes twice the deck's picture
        // size here.
        const css::beans::PropertyValue size[] = {
            prop("PixelWidth", css::uno::Any(width)),
            prop("PixelHeight", css::uno::Any(height)),
        };
        // Held by a UNO reference, so the stream stays alive through filter() and is freed when
        // the last reference goes, including the filter's own.
        Reference<css::io::XOutputStream> output(new FileOutput(url));
        const css::beans::PropertyValue descriptor[] = {
            prop("OutputStream", css::uno::Any(output)),
            prop("MediaType", css::uno::Any(rtl::OUString::createFromAscii(kDrawingMediaType))),
            prop("FilterData", css::uno::Any(Sequence<css::beans::PropertyValue>(size, 2))),
        };
        filter->setSourceDocument(page);
        // If filter() throws, closeOutput() below is skipped, and the destructor closes the file
        // when the stream is released.
        const bool drawn = filter->filter(Sequence<css::beans::PropertyValue>(descriptor, 3));
        // Called whether or not the filter closed the stream; a close that fails here turns into
        // an IOException for the caller.
        output->closeOutput();
        return drawn;
    }

    // Used to create a new export filter for every page drawn.
    Reference<css::uno::XComponentContext> m_context;
};

Reference<css::uno::XInterface>
createReader(const Reference<css::uno::XComponentContext> &context) {
    // The cast picks the single OWeakObject base, so the reader converts unambiguously to
    // XInterface even though it implements two interfaces.
    return static_cast<cppu::OWeakObject *>(new InWorkerDeckReader(context));
}

// One entry for the reader, followed by an all-null entry that marks the end of the table.
const cppu::ImplementationEntry kEntries[] = {
    {createReader, readerName, readerServices, cppu::createSingleComponentFactory, nullptr, 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0}};

} // namespace
} // namespace velloran::libreoffice

// The one symbol the library exports: UNO's shared-library loader asks it for
// the factory of an implementation by name.
extern "C" SAL_DLLPUBLIC_EXPORT void *
component_getFactory(const char *implementation, void *serviceManager, void *registryKey) {
    // The helper looks through kEntries for an entry whose name equals `implementation` and
    // returns that entry's factory, or null when no entry matches.
    return cppu::component_getFactoryHelper(implementation, serviceManager, registryKey,
                                            velloran::libreoffice::kEntries);
}
