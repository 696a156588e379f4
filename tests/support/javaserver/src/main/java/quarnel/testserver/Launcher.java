package quarnel.testserver;

import de.bwaldvogel.mongo.MongoServer;
import de.bwaldvogel.mongo.backend.memory.MemoryBackend;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;

/**
 * Runs mongo-java-server with its in-memory backend on a loopback port until the process is
 * stopped.
 *
 * <p>Arguments: the port (0 for any free one) and a file that receives the bound port once the
 * server listens; the file appears whole, so a reader never sees half a number.
 */
public final class Launcher {
    private Launcher() {}

    public static void main(String[] args) throws Exception {
        if (args.length != 2) {
            System.err.println("usage: Launcher PORT PORT_FILE");
            System.exit(2);
        }
        final int port = Integer.parseInt(args[0]);
        final Path portFile = Path.of(args[1]);
        final MongoServer server = new MongoServer(new MemoryBackend());
        server.bind("127.0.0.1", port);
        Runtime.getRuntime().addShutdownHook(new Thread(server::shutdownNow));
        final InetSocketAddress address = server.getLocalAddress();
        final Path partial = portFile.resolveSibling(portFile.getFileName() + ".part");
        Files.writeString(partial, address.getPort() + "\n", StandardCharsets.US_ASCII);
        Files.move(partial, portFile, StandardCopyOption.ATOMIC_MOVE);
        Thread.currentThread().join();
    }
}
